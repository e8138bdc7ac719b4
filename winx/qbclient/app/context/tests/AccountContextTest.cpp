#include "qbclient/app/context/AccountContextController.h"
#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/crypto/Rc2.h"
#include "qbclient/core/files/MemoryZip.h"
#include "qbclient/core/json/JSONValue.h"

#include "platform/File.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace qbsync;

namespace {

class AccountContextTest : public ondemandtest::COnDemandTest {
protected:
    void SetUp() override
    {
        COnDemandTest::SetUp();
        context = CAccountContextController::Instance();
        ASSERT_TRUE(context->Open());
    }
    void TearDown() override
    {
        context->Close();
        COnDemandTest::TearDown();
    }

    std::string FileBytes() const
    {
        std::ifstream in(context->GetPath().ToUtf8(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::string& bytes) const
    {
        std::ofstream(context->GetPath().ToUtf8(), std::ios::binary | std::ios::trunc) << bytes;
    }

    CAccountContextController* context = nullptr;
};

}  // namespace

TEST_F(AccountContextTest, SelectiveSyncSettingsReadTheirDefaultsAndTheStoredValues)
{
    EXPECT_EQ(GetAccountContext(), context);
    EXPECT_EQ(GetAutoDownloadLimit(), 0u);
    EXPECT_EQ(GetAutoDownloadLimitIndex(), -1);
    EXPECT_FALSE(IsFullSyncEnabled());
    EXPECT_FALSE(IsFullSyncMyWork());
    EXPECT_FALSE(IsFullSyncTeamShared());
    EXPECT_EQ(GetAutoDownloadLimitByIndex(7), 0u);

    EXPECT_TRUE(SetAutoDownloadLimitIndex(2));
    EXPECT_EQ(GetAutoDownloadLimit(), 100u);
    EXPECT_EQ(GetAutoDownloadLimitIndex(), 2);
    EXPECT_TRUE(SetAutoDownloadLimitIndex(-1));
    EXPECT_TRUE(SetAutoDownloadLimitIndex(9));
    EXPECT_EQ(GetAutoDownloadLimit(), 100u);

    CJSONObject* settings = GetIncompleteSyncSettings();
    ASSERT_NE(settings, nullptr);
    settings->SetUInt(kAutoDownloadLimitKey, 75);
    settings->SetString(kEnableFullSyncKey, u"true");
    EXPECT_EQ(GetAutoDownloadLimit(), 75u);
    EXPECT_EQ(GetAutoDownloadLimitIndex(), 4);
    EXPECT_EQ(GetAutoDownloadLimitBytes(), 52428800u);
    EXPECT_FALSE(IsFullSyncEnabled());
    SetFullSyncEnabled(true);
    EXPECT_TRUE(IsFullSyncEnabled());
}

TEST_F(AccountContextTest, ASavedFileDeciphersAndUnzipsToTheJsonAndReadsBack)
{
    EXPECT_EQ(context->GetPath(), m_base.GetDatabasePath() + u".context");
    EXPECT_EQ(context->GetContextValue(u"Parley", false), nullptr);
    SetFullSyncEnabled(true);
    ASSERT_TRUE(context->Save());

    std::string image = FileBytes();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.size() % 8, 0u);
    // The key of the setting, RC2 with 1024 effective bits, block by block.
    const std::string hex = Global::Instance().AccountContextKey.Get().ToUtf8();
    BYTE key[16];
    for (size_t i = 0; i < 16; ++i)
        key[i] = static_cast<BYTE>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    Rc2KeyTable table;
    ASSERT_TRUE(Rc2SetKey(table, key, 16, 1024));
    Rc2Decrypt(table, reinterpret_cast<BYTE*>(image.data()), static_cast<UINT>(image.size()));
    const auto* plain = reinterpret_cast<const unsigned char*>(image.data());
    const size_t length = plain[0] | plain[1] << 8 | plain[2] << 16 | static_cast<size_t>(plain[3]) << 24;
    ASSERT_LE(length + 4, image.size());
    EXPECT_LT(image.size() - (length + 4), 8u);
    std::string json;
    ASSERT_TRUE(ReadZipEntry(plain + 4, length, "AcctCtx", 1 << 20, json));
    std::erase_if(json, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    EXPECT_EQ(json, "{\"IncompleteSync\":{\"enableFullSync\":true}}");

    // Closed and opened again, the value is back.
    context->Close();
    ASSERT_TRUE(context->Open());
    EXPECT_TRUE(IsFullSyncEnabled());
}

TEST_F(AccountContextTest, ATornOrForeignFileOpensAnEmptyContext)
{
    SetFullSyncEnabled(true);
    ASSERT_TRUE(context->Save());
    const std::string whole = FileBytes();
    const std::string cases[] = {
        whole.substr(0, whole.size() - 8),  // torn: the length runs past the end
        whole.substr(0, 13),                // not whole blocks
        std::string(16, '\x5a'),            // no archive under the key
    };
    for (const std::string& bytes : cases) {
        WriteFile(bytes);
        ASSERT_TRUE(context->Open());
        EXPECT_EQ(context->GetContextValue(kIncompleteSyncSection, false), nullptr);
        EXPECT_FALSE(IsFullSyncEnabled());
    }
    // The first save writes a new, whole file.
    SetFullSyncEnabled(true);
    ASSERT_TRUE(context->Save());
    ASSERT_TRUE(context->Open());
    EXPECT_TRUE(IsFullSyncEnabled());
}
