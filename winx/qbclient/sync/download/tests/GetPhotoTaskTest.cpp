// The user photo task against the stand-in service and a real database:
// fetched once with its size and the "auth" cookie, stored with its mark,
// a missing photo left for the next run, and the token kept away from
// other hosts.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/download/GetPhotoTask.h"

namespace {

using namespace accountsynctest;
using qbsync::kPhotoStoredFlag;

constexpr const char* kPhotoPath = "/user/photo/1";
const std::string kPhotoBytes("\x89PNG\r\n\x1A\nphoto", 13);

class GetPhotoTaskTest : public CAccountSyncTest {
protected:
    struct StandInRequestView {
        std::string path;
        std::string cookie;
    };
    std::string ServiceUrl(const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string(service.Port()) + path;
    }
    void SetPhotoUrl(const std::string& url)
    {
        ASSERT_TRUE(m_base.SetText(m_base.GetBaseItemUid(), Aid(AttrDict::USER_PHOTOURL),
                                   CString(winx::FormatWideArgs(u"%S", url.c_str())).GetString()));
    }
    std::vector<StandInRequestView> PhotoRequests() const
    {
        std::vector<StandInRequestView> found;
        for (const auto& request : service.Requests()) {
            if (request.path.rfind("/user/photo", 0) == 0)
                found.push_back({request.path, request.Header("Cookie")});
        }
        return found;
    }
    std::string StoredPhoto()
    {
        CBuffer photo;
        m_base.GetBlob(m_base.GetBaseItemUid(), Aid(AttrDict::USER_PHOTOIMAGEDATA), photo);
        return std::string(reinterpret_cast<const char*>(photo.GetData()), photo.GetSize());
    }
    void RunPhotoTask()
    {
        const CString url = m_base.GetText(m_base.GetBaseItemUid(), Aid(AttrDict::USER_PHOTOURL));
        CRefCountPtr<qbsync::CSyncGetPhotoTask> task(new qbsync::CSyncGetPhotoTask(&m_base, nullptr, url));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        ASSERT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    }
};

TEST_F(GetPhotoTaskTest, ThePhotoIsFetchedOnceWithItsSizeAndTheAuthCookie)
{
    service.SetUserPhoto(kPhotoPath, kPhotoBytes);
    SetPhotoUrl(ServiceUrl(service.Host(), kPhotoPath));

    RunSync();
    auto requests = PhotoRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, std::string(kPhotoPath) + "?size=450");
    EXPECT_NE(requests[0].cookie.find(std::string("auth=") + standin_test::kAccountToken), std::string::npos);
    EXPECT_EQ(StoredPhoto(), kPhotoBytes);
    EXPECT_TRUE(m_base.GetBaseLocalFlags() & kPhotoStoredFlag);

    RunSync();  // stored: the next run's account phase starts no photo task
    EXPECT_EQ(PhotoRequests().size(), 1u);
}

TEST_F(GetPhotoTaskTest, AMissingPhotoIsLoggedAndLeftForTheNextRun)
{
    SetPhotoUrl(ServiceUrl(service.Host(), "/shard/s1/no-photo?v=2"));
    RunPhotoTask();
    EXPECT_TRUE(syncLog.AnyLineContains("statusCode=404,  statusText="));
    EXPECT_TRUE(syncLog.AnyLineContains("/shard/s1/no-photo?v=2&size=450"));
    EXPECT_FALSE(m_base.GetBaseLocalFlags() & kPhotoStoredFlag);
    EXPECT_TRUE(StoredPhoto().empty());
}

TEST_F(GetPhotoTaskTest, ThePhotoOfAnotherHostIsAskedForWithoutTheToken)
{
    service.SetUserPhoto(kPhotoPath, kPhotoBytes);
    SetPhotoUrl(ServiceUrl("localhost", kPhotoPath));  // not the service's host name
    RunPhotoTask();
    const auto requests = PhotoRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].cookie.find(standin_test::kAccountToken), std::string::npos);
    EXPECT_FALSE(m_base.GetBaseLocalFlags() & kPhotoStoredFlag);  // the stand-in wants the cookie
}

TEST_F(GetPhotoTaskTest, TheTokenGoesOnlyToTheServiceDomain)
{
    qbsync::SyncContext().SetHost("www.example.com");
    const struct {
        const char16_t* url;
        bool carriesToken;
    } cases[] = {
        {u"https://www.example.com/photo", true},
        {u"https://img.www.example.com/photo", true},
        {u"https://badwww.example.com/photo", false},
        {u"http://www.example.com/photo", false},  // not over plain http off this machine
        {u"https://user@www.example.com/photo", false},
        {u"https://other.org/photo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qbsync::IsServiceCookieUrl(c.url), c.carriesToken) << CString(c.url).ToUtf8();
    qbsync::SyncContext().SetHost("127.0.0.1:8080");
    EXPECT_TRUE(qbsync::IsServiceCookieUrl(u"http://127.0.0.1:9/photo"));
}

}  // namespace
