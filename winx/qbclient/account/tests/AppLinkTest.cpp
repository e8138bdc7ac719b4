// The program's internal app links on a real note database: the account's
// user id decides whether a link is handled; a note link opens the note and
// brings the main window forward, a notebook link selects the notebook, a
// thread link opens the message address; links naming nothing are handled
// and open nothing. And the packaged-installation answers.

#include "qbclient/account/AppLink.h"
#include "qbclient/account/Windows10Controller.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include "testing/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kNoteGuid = "5e000000-0000-4000-8000-000000000001";
constexpr const char* kNotebookGuid = "5e000000-0000-4000-8000-000000000002";

class AppLinkTest : public attrtest::CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        CBaseController::Instance()->SetDatabase(&m_base);
        Commit([&](CTran& tran) { tran.GetItem(m_base.GetBaseItemUid())->SetUIntAttr(Aid(AttrDict::SYNC_USERID), 4711); });
        GUID guid = GUID_NULL;
        StringToGuid(CString(std::string_view(kNoteGuid)).GetString(), guid);
        note = Create([&](CTran& t) { return m_base.CreateNote(t, u"note", &guid, 0); });
        StringToGuid(CString(std::string_view(kNotebookGuid)).GetString(), guid);
        notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Work", &guid); });
        AppLinkOpeners& openers = GetAppLinkOpeners();
        openers.openNote = [&](UINT uid) { opened.push_back("note " + std::to_string(uid)); };
        openers.selectNotebook = [&](UINT uid) { opened.push_back("notebook " + std::to_string(uid)); };
        openers.openMessage = [&](const CString& address) { opened.push_back(address.ToUtf8()); };
    }
    void TearDown() override
    {
        GetAppLinkOpeners() = {};
        CBaseController::Instance()->SetDatabase(nullptr);
        CAttrTablesTest::TearDown();
    }

    static bool Handle(const std::string& address) { return HandleAppLink(CString(std::string_view(address))); }

    UINT note = 0;
    UINT notebook = 0;
    std::vector<std::string> opened;
};

TEST_F(AppLinkTest, LinksOfTheAccountOpenWhatTheyName)
{
    struct Case {
        std::string address;
        bool handled;
        std::string opens;  // empty: nothing
    };
    const std::string prefix = "coralink:///internal/UWP/";
    const std::vector<Case> cases = {
        {prefix + "4711/note/" + kNoteGuid, true, "note " + std::to_string(note)},
        {prefix + "004711/note/{" + std::string(kNoteGuid) + "}", true, "note " + std::to_string(note)},
        {prefix + "4711/notebook/" + kNotebookGuid, true, "notebook " + std::to_string(notebook)},
        {prefix + "4711/thread/981/12345678901", true, "coralink:///msg/open/981/12345678901"},
        {prefix + "4711/note/5e000000-0000-4000-8000-0000000000ff", true, ""},  // names no note
        {prefix + "4711/note/" + kNotebookGuid, true, ""},                      // a notebook, not a note
        {prefix + "4711/note/not-a-guid", true, ""},
        {prefix + "4711/thread/981", true, ""},  // no message id
        {prefix + "4711/calendar/1", true, ""},
        {prefix + "4712/note/" + kNoteGuid, false, ""},  // another user
        {prefix + "4711", false, ""},
        {prefix + "/4711/note/" + kNoteGuid, false, ""},
        {"coralink:///internal/uwp/4711/note/" + std::string(kNoteGuid), false, ""},
        {"https://example.com/", false, ""},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(Handle(c.address), c.handled) << c.address;
        EXPECT_EQ(opened.empty() ? std::string() : opened.front(), c.opens) << c.address;
        EXPECT_LE(opened.size(), 1u) << c.address;
    }
}

TEST_F(AppLinkTest, NoteAndThreadLinksBringTheMainWindowForwardNotebookLinksDoNot)
{
    coralink::testing::CTestWindow main;
    ASSERT_NE(main.Create(), nullptr);
    Global::Instance().SetMainWindow(main.Handle());
    const std::string prefix = "coralink:///internal/UWP/4711/";
    ASSERT_TRUE(Handle(prefix + "notebook/" + kNotebookGuid));
    ASSERT_TRUE(Handle(prefix + "note/" + kNoteGuid));
    ASSERT_TRUE(Handle(prefix + "thread/1/2"));
    MSG msg;
    int shown = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        shown += msg.hwnd == main.Handle() && msg.message == QBM_SHOWQUILLBOX ? 1 : 0;
    Global::Instance().SetMainWindow(nullptr);
    EXPECT_EQ(shown, 2);
}

TEST_F(AppLinkTest, NoLinkIsHandledWithoutAnOpenAccount)
{
    CBaseController::Instance()->SetDatabase(nullptr);
    EXPECT_FALSE(Handle(std::string("coralink:///internal/UWP/4711/note/") + kNoteGuid));
    EXPECT_TRUE(opened.empty());
    CBaseController::Instance()->SetDatabase(&m_base);
}

TEST(Windows10ControllerTest, ThisProgramIsNeverPackaged)
{
    CWindows10Controller* controller = CWindows10Controller::Instance();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->IsPackaged());
    EXPECT_FALSE(controller->ShowAlertToast(u"title", u"text", u"", u""));
    EXPECT_FALSE(controller->UpdateBadgeCount(3));
}

}  // namespace
