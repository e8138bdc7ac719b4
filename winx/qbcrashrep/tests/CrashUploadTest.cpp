// Submitting the crash files of an earlier run to a loopback storage.
#include "qbcrashrep/QbCrashRep.h"
#include "qbcrashrep/CrashReportUpload.h"

#include "qbcrashrep/tests/ToolOutput.h"
#include "testing/HttpTestServer.h"

#include "platform/Clock.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using coralink::testing::HttpTestRequest;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

constexpr const char* kSecret = "storage-secret";
constexpr const char* kBase = "Coralink_exe_2_8_10_731_20240220_114801";

// HMAC-SHA-1 (or SHA-1 without a key) of a text, as openssl computes it.
std::string OpensslDigest(const std::string& text, const std::string& key = {})
{
    const fs::path input = fs::path(::testing::TempDir()) / ("digest-" + std::to_string(::getpid()));
    std::ofstream(input, std::ios::binary) << text;
    const std::string output =
        RunTool("openssl dgst -sha1 " + (key.empty() ? "" : "-hmac '" + key + "' ") + "'" + input.string() + "'");
    fs::remove(input);
    return output.substr(output.rfind(' ') + 1, 40);
}

void SetMachineValue(const char16_t* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, CCrashUploadSettings::kKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const CString text(value);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                   static_cast<DWORD>((text.GetLength() + 1) * 2));
    RegCloseKey(key);
}

class CrashUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        m_folder = fs::path(::testing::TempDir()) / ("upload-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        std::ofstream(m_folder / (std::string(kBase) + ".dmp"), std::ios::binary) << "MDMP dump bytes";
        std::ofstream(m_folder / (std::string(kBase) + ".txt")) << "\nException Info:\n";
        SetMachineValue(u"StorageUrl", m_server.Url());
        SetMachineValue(u"ApplicationId", "app.coralink.desktop");
        SetMachineValue(u"AccessKeyId", "AKID1");
        SetMachineValue(u"SecretKey", kSecret);
        ::setenv("QBCRASHREPORT", "x", 1);
        QbCrashRepSetDeviceId(u"dev7");
        QbCrashSvnRevision(u"4321");
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
        m_date = date;
    }
    void TearDown() override
    {
        ::unsetenv("QBCRASHREPORT");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, CCrashUploadSettings::kKey);
        fs::remove_all(m_folder);
    }

    std::string ObjectPath(const char* folder, const char* extension) const
    {
        return std::string("/") + folder + "/" + m_date + "/4321/" + kBase + "_dev7" + extension;
    }

    LONG Submit() const
    {
        const std::u16string dump = (m_folder / (std::string(kBase) + ".dmp")).u16string();
        const std::u16string text = (m_folder / (std::string(kBase) + ".txt")).u16string();
        return QbCrashRepSubmitReport(dump.c_str(), text.c_str());
    }

    void RouteAll(const HttpTestResponse& response)
    {
        for (const auto& [folder, extension] : {std::pair{"crash/vq", ".dump"}, std::pair{"log/vq", ".txt"},
                                                std::pair{"log/vq", ".desc"}})
            m_server.Route(ObjectPath(folder, extension), response);
    }

    HttpTestServer m_server;
    fs::path m_folder;
    std::string m_date;
};

TEST_F(CrashUploadTest, ThreeSignedPutsCarryTheReport)
{
    RouteAll(HttpTestResponse{});
    ASSERT_EQ(0, Submit());
    const std::vector<HttpTestRequest> requests = m_server.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(ObjectPath("crash/vq", ".dump"), requests[0].path);
    EXPECT_EQ("MDMP dump bytes", requests[0].body);
    EXPECT_EQ(ObjectPath("log/vq", ".txt"), requests[1].path);
    EXPECT_EQ(ObjectPath("log/vq", ".desc"), requests[2].path);
    const std::string& description = requests[2].body;
    EXPECT_EQ(0u, description.find("Package: app.coralink.desktop\nVersion: 2.8.10.731\n")) << description;
    EXPECT_NE(std::string::npos, description.find("\nContact: x\nDescription: \n\nMinidumpContainer")) << description;

    for (const HttpTestRequest& request : requests) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ("PUT", request.method);
        EXPECT_EQ("text/plain", request.Header("Content-type"));
        EXPECT_EQ("HVTS CL/Windows", request.Header("User-Agent"));
        std::smatch parts;
        const std::string authorization = request.Header("Authorization");
        ASSERT_TRUE(std::regex_match(
            authorization, parts,
            std::regex(R"(q-sign-algorithm=sha1&q-ak=AKID1&q-sign-time=(\d+);(\d+)&q-key-time=\1;\2)"
                       R"(&q-header-list=&q-url-param-list=&q-signature=([0-9a-f]{40}))")))
            << authorization;
        EXPECT_EQ(3600, std::stoll(parts[2]) - std::stoll(parts[1]));
        const std::string keyTime = parts[1].str() + ";" + parts[2].str();
        const std::string signKey = OpensslDigest(keyTime, kSecret);
        const std::string toSign = "sha1\n" + keyTime + "\n" + OpensslDigest("put\n" + request.path + "\n\n\n") + "\n";
        EXPECT_EQ(parts[3].str(), OpensslDigest(toSign, signKey));
    }
}

TEST_F(CrashUploadTest, RefusedPutsAndMissingSettingsSendNothingThatCounts)
{
    HttpTestResponse refused;
    refused.status = 403;
    refused.reason = "Forbidden";
    RouteAll(refused);
    EXPECT_EQ(1, Submit());
    EXPECT_EQ(3u, m_server.Requests().size());

    RegDeleteKeyW(HKEY_LOCAL_MACHINE, CCrashUploadSettings::kKey);
    EXPECT_EQ(1, Submit());
    EXPECT_EQ(3u, m_server.Requests().size());
}

TEST_F(CrashUploadTest, WithoutAnAnswerFromTheUserNothingIsSent)
{
    RouteAll(HttpTestResponse{});
    ::unsetenv("QBCRASHREPORT");
    EXPECT_EQ(1, Submit());  // headless: the dialog answers Cancel
    EXPECT_TRUE(m_server.Requests().empty());
}

}  // namespace
