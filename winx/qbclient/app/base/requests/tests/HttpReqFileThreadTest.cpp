#include "qbclient/app/base/requests/HttpReqFileThread.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/buffers/Buffer.h"
#include "testing/HttpTestServer.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

// Records the handler calls as "start /a", "end /a <name>", "failed /a".
class CRecordingHandler : public IHttpDownloadFileNotificationHandler {
public:
    explicit CRecordingHandler(const HttpTestServer& server) : m_prefix(server.Url()) {}

    std::function<bool(const std::string& path)> skip = [](const std::string&) { return false; };
    std::function<void(const std::string& name, const std::string& body)> save;

    bool OnDownloadStart(const CString& url, int) override
    {
        const std::string path = PathOf(url);
        Record("start " + path);
        return skip(path);
    }
    void OnDownloadEnd(CBuffer& response, const CString& url, const CString& fileName, int) override
    {
        if (save)
            save(fileName.ToUtf8(), std::string(reinterpret_cast<const char*>(response.GetData()), response.GetSize()));
        Record("end " + PathOf(url) + " " + fileName.ToUtf8());
    }
    void OnDownloadFailed(const CString& url, int) override { Record("failed " + PathOf(url)); }

    bool WaitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // The events that start with `kind`, in order.
    std::vector<std::string> EventsOf(const std::string& kind)
    {
        std::vector<std::string> selected;
        for (const auto& event : Events())
            if (event.rfind(kind + " ", 0) == 0)
                selected.push_back(event);
        return selected;
    }

private:
    std::string PathOf(const CString& url) const
    {
        const std::string text = url.ToUtf8();
        return text.rfind(m_prefix, 0) == 0 ? text.substr(m_prefix.size()) : text;
    }
    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

    std::string m_prefix;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

HttpTestResponse Body(const std::string& body, const std::string& disposition = "")
{
    HttpTestResponse response;
    response.body = body;
    if (!disposition.empty())
        response.headers.push_back({"Content-Disposition", disposition});
    return response;
}

std::string MainLogText()
{
    std::ifstream in(Global::Instance().GetLog().GetFile().GetPath().ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HttpReqFileThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }

    CString Url(const std::string& path) const { return CString(std::string_view(m_server.Url(path))); }

    HttpTestServer m_server;
};

}  // namespace

TEST_F(HttpReqFileThreadTest, ServesTheNewestTaskFirst)
{
    for (const char* path : {"/first", "/a", "/b", "/c"})
        m_server.Route(path, Body(path));
    CRecordingHandler handler(m_server);
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    handler.skip = [&](const std::string& path) {
        if (path == "/first") {  // keeps the worker busy while the others are queued
            std::unique_lock<std::mutex> lock(gateMutex);
            gateChanged.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
        }
        return false;
    };

    CHttpReqFileThread thread;
    ASSERT_TRUE(thread.Start(&handler, 10, 10, 20));
    thread.AddTask(Url("/first"), 0);
    ASSERT_TRUE(handler.WaitFor("start /first"));
    thread.AddTask(Url("/a"), 1);
    thread.AddTask(Url("/b"), 2);
    thread.AddTask(Url("/c"), 3);
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();

    ASSERT_TRUE(handler.WaitFor("end /a "));
    EXPECT_EQ(handler.EventsOf("end"),
              (std::vector<std::string>{"end /first ", "end /c ", "end /b ", "end /a "}));
}

TEST_F(HttpReqFileThreadTest, CancelAllEndsTheTransferAndSkipsTheQueue)
{
    HttpTestResponse slow = Body(std::string(4000, 's'));
    slow.pieceSize = 10;
    slow.pause = std::chrono::milliseconds(20);
    m_server.Route("/slow", slow);
    m_server.Route("/queued", Body("q"));
    m_server.Route("/after", Body("a"));
    CRecordingHandler handler(m_server);

    CHttpReqFileThread thread;
    ASSERT_TRUE(thread.Start(&handler, 10, 10, 20));
    thread.AddTask(Url("/slow?token=SECRET-TOKEN"), 0);
    ASSERT_TRUE(handler.WaitFor("start /slow?token=SECRET-TOKEN"));
    ASSERT_TRUE(m_server.WaitForRequests(1, std::chrono::seconds(20)));
    thread.AddTask(Url("/queued"), 1);
    thread.CancelAll();
    thread.AddTask(Url("/after"), 2);

    ASSERT_TRUE(handler.WaitFor("end /after "));
    ASSERT_TRUE(handler.WaitFor("start /queued"));
    thread.Stop();  // waits for the worker: every callback has come by now

    EXPECT_EQ(handler.EventsOf("end"), std::vector<std::string>{"end /after "});
    EXPECT_TRUE(handler.EventsOf("failed").empty());
    // The failure of the cancelled transfer is logged, without its query.
    const std::string log = MainLogText();
    EXPECT_NE(log.find("CHttpDownloadFileThread download failed"), std::string::npos);
    EXPECT_NE(log.find("/slow"), std::string::npos);
    EXPECT_EQ(log.find("SECRET-TOKEN"), std::string::npos);
}

TEST_F(HttpReqFileThreadTest, SavesUnderTheSuggestedNameInsideTheTargetFolder)
{
    m_server.Route("/naive", Body("one", "attachment; filename*=UTF-8''na%C3%AFve%20plan.json"));
    m_server.Route("/escape", Body("two", "attachment; filename=\"../../x\""));
    m_server.Route("/plain", Body("three", "attachment; filename=report.pdf"));
    m_server.Route("/none", Body("four"));

    const std::filesystem::path target = std::filesystem::path(coralink::testing::TestHome()) / "designs";
    std::filesystem::create_directories(target);
    CRecordingHandler handler(m_server);
    handler.save = [&](const std::string& name, const std::string& body) {
        std::ofstream(target / (name.empty() ? "design.bin" : name), std::ios::binary) << body;
    };

    CHttpReqFileThread thread;
    ASSERT_TRUE(thread.Start(&handler, 10, 10, 20));
    for (const char* path : {"/naive", "/escape", "/plain", "/none"})
        thread.AddTask(Url(path), 0);
    for (const char* event : {"end /naive naïve plan.json", "end /escape x", "end /plain report.pdf", "end /none "})
        EXPECT_TRUE(handler.WaitFor(event)) << event;

    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        saved.push_back(entry.path().filename().string());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"design.bin", "naïve plan.json", "report.pdf", "x"}));
    EXPECT_FALSE(std::filesystem::exists(target.parent_path().parent_path() / "x"));
}

TEST_F(HttpReqFileThreadTest, FailuresAreReportedAndSkippedTasksAreNot)
{
    HttpTestResponse missing = Body("gone");
    missing.status = 404;
    missing.reason = "Not Found";
    m_server.Route("/missing", missing);
    m_server.Route("/skipped", Body("s"));
    CRecordingHandler handler(m_server);
    handler.skip = [](const std::string& path) { return path == "/skipped"; };

    CHttpReqFileThread thread;
    ASSERT_TRUE(thread.Start(&handler, 0, 0, 0));
    thread.AddTask(CString(), 1);
    thread.AddTask(Url("/skipped"), 2);
    thread.AddTask(Url("/missing"), 3);
    ASSERT_TRUE(handler.WaitFor("failed /missing"));
    ASSERT_TRUE(handler.WaitFor("failed "));  // the empty URL
    thread.Stop();
    EXPECT_EQ(handler.EventsOf("failed").size(), 2u);
    EXPECT_TRUE(handler.EventsOf("end").empty());
    EXPECT_EQ(m_server.Requests().size(), 1u);  // only /missing went out
}

TEST_F(HttpReqFileThreadTest, SuggestedNamesAreMadeSafe)
{
    const struct {
        const char16_t* header;
        const char16_t* name;
    } cases[] = {
        {u"attachment; filename=report.pdf", u"report.pdf"},
        {u"attachment; filename=\"report.pdf\"; size=120", u"report.pdf"},
        {u"attachment; filename*=UTF-8''na%C3%AFve%20plan.json", u"naïve plan.json"},
        {u"attachment; filename=\"../../x\"", u"x"},
        {u"attachment; filename=..%2F..%2Fetc%2Fpasswd", u"passwd"},
        {u"attachment; filename=\"dir\\\\evil.exe\"", u"evil.exe"},
        {u"attachment; filename=\"a:b*?.txt\"", u"b.txt"},
        {u"attachment; filename=\"..\"", u""},
        {u"attachment; filename=\"/\"", u""},
        {u"inline", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.header).ToUtf8());
        EXPECT_EQ(GetContentDispositionFileName(c.header), CString(c.name));
    }
}
