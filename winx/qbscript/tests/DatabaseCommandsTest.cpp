// The commands on alice's team-account database, as a user runs them: the
// built QBScript program against a real note database file, read back
// through the note database and outside witnesses (md5sum, xmllint).

#include "ScriptRunner.h"

#include "qbscript/QBScript.h"

#include "qbclient/api/values/AccountLimits.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/Ipc.h"
#include "platform/Window.h"
#include "platform/window/WindowIpc.h"

#include "testing/Programs.h"
#include "testing/TeamAccountDatabase.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <cstring>
#include <sys/wait.h>

namespace {

using coralink::testing::DemoTeamAccount;
using scripttest::CScriptProcess;
using scripttest::RunScript;
using scripttest::Md5Sum;
using scripttest::TempFile;
using scripttest::WriteWhole;

class DatabaseCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = winx::ToNativePath(GetScriptDatabasePath(u"alice").View());
        std::string error;
        ASSERT_TRUE(coralink::testing::BuildTeamAccountDatabase(DemoTeamAccount(), m_path, error)) << error;
    }

    std::string List(const char* type)
    {
        const auto result = RunScript({"listNotebooks", "/u", "alice", "/t", type});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }

    // The notes of that title, with their content and resources, read from
    // the file after the tool ended.
    struct StoredNote {
        UINT uid = 0;
        std::string content;
        UINT notebook = 0;
        std::vector<UINT> resources;
        std::vector<CString> tags;
    };
    std::vector<StoredNote> NotesTitled(const char16_t* title)
    {
        CQBBase base;
        EXPECT_TRUE(base.Open(winx::FromNativePath(m_path).GetString(), 0));
        std::vector<StoredNote> found;
        for (const UINT list : {base.Aid(AttrDict::ACTIVE_NOTES), base.Aid(AttrDict::LINKED_NOTES)}) {
            std::vector<UINT> notes;
            base.GetForwardLinks(notes, list, list);
            for (UINT uid : notes) {
                if (base.GetItemNameString(uid, false) != title)
                    continue;
                StoredNote note;
                note.uid = uid;
                note.content = base.GetText(uid, base.GetContentAttrUid(), 1).ToUtf8();
                note.notebook = base.GetNoteNotebook(uid);
                base.GetNoteResources(uid, note.resources);
                std::vector<UINT> tags;
                base.GetNoteCategories(uid, tags, 0);
                for (UINT tag : tags)
                    note.tags.push_back(base.GetItemNameString(tag, false));
                found.push_back(note);
            }
        }
        base.Close();
        return found;
    }
    CString ResourceText(UINT resource, AttrDict attribute)
    {
        CQBBase base;
        EXPECT_TRUE(base.Open(winx::FromNativePath(m_path).GetString(), 0));
        const CString text = base.GetText(resource, base.Aid(attribute));
        base.Close();
        return text;
    }
    std::string ResourceBytes(UINT resource)
    {
        CQBBase base;
        EXPECT_TRUE(base.Open(winx::FromNativePath(m_path).GetString(), 0));
        CBuffer data;
        EXPECT_TRUE(base.GetResourceData(resource, data));
        base.Close();
        return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
    }

    std::string m_path;
};

TEST_F(DatabaseCommandsTest, ListNotebooksByType)
{
    struct Case {
        const char* type;
        std::string names;
    };
    const Case cases[] = {
        {"all", "Personal\nRecipes\nLocal notes\nAcme Team\nAcme Announcements\n"},
        {"local", "Local notes\n"},
        {"synced", "Personal\nRecipes\n"},
        {"published", ""},
        {"business", "Acme Team\nAcme Announcements\n"},
        {"BUSINESS", "Acme Team\nAcme Announcements\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.type), c.names) << c.type;
}

TEST_F(DatabaseCommandsTest, AResponseFileIsOverriddenByTheOptionsAfterIt)
{
    const std::string file = TempFile("list.rsp");
    WriteWhole(file, "listNotebooks\n/u\nalice\r\n/t\n  synced  \n");
    const auto result = RunScript({"@" + file, "/t", "local"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Local notes\n");
}

TEST_F(DatabaseCommandsTest, CreateNotebookMakesABusinessNotebookOnce)
{
    auto created = RunScript({"createNotebook", "/u", "alice", "/n", "Projects", "/t", "synced"});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out + created.err, "");
    EXPECT_EQ(List("business"), "Acme Team\nAcme Announcements\nProjects\n");

    const auto again = RunScript({"createNotebook", "/u", "alice"}, "Projects\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "Specified notebook already exists\n");

    const auto local = RunScript({"createNotebook", "/u", "alice", "/n", "Mine", "/t", "local"});
    EXPECT_EQ(local.status, 1);
    EXPECT_EQ(local.err, "");
    const auto blank = RunScript({"createNotebook", "/u", "alice"}, "   \n");
    EXPECT_EQ(blank.status, 1);
    EXPECT_EQ(blank.err, "");
}

TEST_F(DatabaseCommandsTest, CreateNotebookStopsAtTheAccountsLimit)
{
    {
        CQBBase base;
        ASSERT_TRUE(base.Open(winx::FromNativePath(m_path).GetString(), 0));
        // Two business notebooks count now; the limit is three.
        quillbox::orbis::AccountLimits limits;
        limits.__set_userNotebookCountMax(3);
        CTran tran(&base);
        ASSERT_TRUE(qbsync::CQBTier2AccountLimits(&base).StoreLimits(tran, limits));
        ASSERT_TRUE(tran.Commit());
        base.Close();
    }
    EXPECT_EQ(RunScript({"createNotebook", "/u", "alice", "/n", "Third"}).status, 0);
    const auto full = RunScript({"createNotebook", "/u", "alice", "/n", "Fourth"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Notebook limit has been reached.\n");
}

TEST_F(DatabaseCommandsTest, CreateNoteFromStandardInput)
{
    const auto result = RunScript({"createNote", "/u", "alice", "/t", "plan", "/t", "fresh"}, "a\n\tb");
    ASSERT_EQ(result.status, 0) << result.err;
    const auto notes = NotesTitled(u"Untitled note");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].content.find("<qb-note><div>a<br/>\u00A0b</div></qb-note>"), std::string::npos)
        << notes[0].content;
    EXPECT_EQ(notes[0].content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM ", 0), 0u);
    // The default notebook of the business, and its tags.
    EXPECT_EQ(notes[0].tags, (std::vector<CString>{u"plan", u"fresh"}));

    const std::string file = TempFile("note.qbml");
    WriteWhole(file, notes[0].content);
    EXPECT_EQ(coralink::testing::RunProgram({"xmllint", "--noout", file}), 0);
}

TEST_F(DatabaseCommandsTest, CreateNoteFromAPicture)
{
    const std::string photo = TempFile("photo.png");
    const auto& picture = DemoTeamAccount().picture;
    WriteWhole(photo, std::string(picture.begin(), picture.end()));
    const auto result = RunScript({"createNote", "/u", "alice", "/s", photo, "/b", "Acme Team"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto notes = NotesTitled(u"photo.png");
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].resources.size(), 1u);
    const UINT resource = notes[0].resources[0];
    EXPECT_NE(notes[0].content.find("<qb-note><qb-media hash=\"" + Md5Sum(photo) + "\" type=\"image/png\"/></qb-note>"),
              std::string::npos)
        << notes[0].content;
    EXPECT_EQ(ResourceText(resource, AttrDict::FILE_NAME), u"photo.png");
    EXPECT_EQ(ResourceText(resource, AttrDict::SOURCEURL).ToUtf8(), "file://" + photo);
}

TEST_F(DatabaseCommandsTest, OneFileAttachedTwiceIsOneResourceShownTwice)
{
    const std::string photo = TempFile("photo.png");
    const auto& picture = DemoTeamAccount().picture;
    WriteWhole(photo, std::string(picture.begin(), picture.end()));
    const auto result =
        RunScript({"createNote", "/u", "alice", "/i", "Twice", "/a", photo, "/a", TempFile("photo.p?g")}, "x\r\ny");
    ASSERT_EQ(result.status, 0) << result.err;
    const auto notes = NotesTitled(u"Twice");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].resources.size(), 1u);
    const std::string media = "<qb-media hash=\"" + Md5Sum(photo) + "\" type=\"image/png\"/>";
    EXPECT_NE(notes[0].content.find("<div>x<br/>y</div>" + media + media + "</qb-note>"), std::string::npos)
        << notes[0].content;
}

TEST_F(DatabaseCommandsTest, InkFilesAreConvertedOrKeptAsTheyAre)
{
    // The ink library refuses ".itp": the note holds the file's own bytes.
    const std::string itp = TempFile("sketch.itp");
    WriteWhole(itp, "not converted");
    const auto kept = RunScript({"createNote", "/u", "alice", "/s", itp});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "Could not convert ink data from \"sketch.itp\"\n");
    auto notes = NotesTitled(u"sketch.itp");
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].resources.size(), 1u);
    EXPECT_EQ(ResourceBytes(notes[0].resources[0]), "not converted");

    // A ".pen" file becomes ink, behind its extension; attachments are not
    // taken into an ink note.
    const std::string pen = TempFile("sketch.pen");
    WriteWhole(pen, "pen data");
    const auto converted = RunScript({"createNote", "/u", "alice", "/s", pen, "/a", itp});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.err, "Ignored ink notes file attachments.\n");
    notes = NotesTitled(u"sketch.pen");
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].resources.size(), 1u);
    EXPECT_EQ(ResourceBytes(notes[0].resources[0]).substr(0, 5), std::string(".pen\0", 5));
    EXPECT_EQ(ResourceText(notes[0].resources[0], AttrDict::RESOURCE_DATA_TYPE), u"application/vnd.quillbox.ink");
}

TEST_F(DatabaseCommandsTest, NotesGoOnlyWhereTheyMayBeCreated)
{
    const auto refused = RunScript({"createNote", "/u", "alice", "/n", "Acme Announcements"}, "x");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "You do not have permissions to create notes in this notebook\n");
    const auto empty = RunScript({"createNote", "/u", "alice"}, "");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "");
    EXPECT_TRUE(NotesTitled(u"Untitled note").empty());
}

TEST_F(DatabaseCommandsTest, ImportNotesIntoANewBusinessNotebook)
{
    const std::string file = TempFile("in.qbex");
    WriteWhole(file,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qb-export export-date=\"20240101T000000Z\">"
               "<note><title>Imported</title><content><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">"
               "<qb-note>text</qb-note>]]></content></note></qb-export>");
    const auto result = RunScript({"importNotes", "/u", "alice", "/s", "file://" + file, "/n", "Archive"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(NotesTitled(u"Imported").size(), 1u);
    EXPECT_EQ(List("business"), "Acme Team\nAcme Announcements\nArchive\n");

    WriteWhole(file, "<qb-export>");
    const auto broken = RunScript({"importNotes", "/u", "alice", "/s", file});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("Import failed, error: ", 0), 0u) << broken.err;
}

TEST_F(DatabaseCommandsTest, TwoRunsOnOneDatabaseTakeTurns)
{
    winx::CNamedMutex held;
    ASSERT_TRUE(held.Open(GetScriptMutexName(winx::FromNativePath(m_path))));
    ASSERT_EQ(held.Wait(0), WAIT_OBJECT_0);
    CScriptProcess waiting({"createNotebook", "/u", "alice", "/n", "Later"}, "");
    usleep(300000);
    EXPECT_TRUE(waiting.IsRunning());
    held.Release();
    const auto result = waiting.Wait();
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(DatabaseCommandsTest, AKilledHolderBlocksNobody)
{
    const CString name = GetScriptMutexName(winx::FromNativePath(m_path));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        winx::CNamedMutex mutex;
        const bool held = mutex.Open(name) && mutex.Wait(0) == WAIT_OBJECT_0;
        const char answer = held ? '1' : '0';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    const auto result = RunScript({"listNotebooks", "/u", "alice", "/t", "local"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Local notes\n");
}

// ---- the main program's side: a listener window in this process ----

struct ReceivedRequest {
    UINT kind = 0;
    std::string bytes;
};
std::vector<ReceivedRequest> g_received;

LRESULT ListenerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_received.push_back({static_cast<UINT>(data->dwData),
                              std::string(static_cast<const char*>(data->lpData), data->cbData)});
        return 1;
    }
    // Ready, and brought to the front.
    if (message == QBM_CHECKLISTENER || message == QBM_SHOWQUILLBOX)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

class FakeListenerTest : public DatabaseCommandsTest {
protected:
    void SetUp() override
    {
        DatabaseCommandsTest::SetUp();
        g_received.clear();
        ASSERT_TRUE(winx::AcceptMessagesFromOtherProcesses(kListenerWindowClass,
                                                           {WM_COPYDATA, QBM_CHECKLISTENER, QBM_SHOWQUILLBOX}));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &ListenerProcedure;
        wc.lpszClassName = kListenerWindowClass;
        RegisterClassExW(&wc);
        m_window = CreateWindowExW(WS_EX_TOOLWINDOW, kListenerWindowClass, kListenerWindowClass, WS_POPUP,
                                   CW_USEDEFAULT, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override { DestroyWindow(m_window); }

    scripttest::ScriptResult Serve(const std::vector<std::string>& arguments, const std::string& input)
    {
        return CScriptProcess(arguments, input).Wait([] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            winx::WaitForThreadMessage(5);
        });
    }

    HWND m_window = nullptr;
};

TEST_F(FakeListenerTest, ThreeNewNotesAreOneReportOf36Bytes)
{
    const std::string file = TempFile("three.qbex");
    std::string notes;
    for (const char* title : {"One", "Two", "Three"})
        notes += std::string("<note><title>") + title +
                 "</title><content><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                 "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">"
                 "<qb-note>text</qb-note>]]></content></note>";
    WriteWhole(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qb-export>" + notes + "</qb-export>");
    const auto result = Serve({"importNotes", "/u", "alice", "/s", file, "/b", "Acme Team"}, "");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<ReceivedRequest> noteReports;
    std::string kinds;
    for (const ReceivedRequest& request : g_received) {
        kinds += std::to_string(static_cast<unsigned char>(request.bytes[0])) + "/" +
                 std::to_string(request.bytes.size()) + " ";
        ASSERT_EQ(request.kind, QBCD_REPORTBASECHANGES);
        UINT kind = 0;
        std::memcpy(&kind, request.bytes.data(), 4);
        if (kind == 16)
            noteReports.push_back(request);
    }
    ASSERT_EQ(noteReports.size(), 1u) << kinds;
    EXPECT_EQ(noteReports[0].bytes.size(), 36u);

    g_received.clear();
    EXPECT_EQ(Serve({"listNotebooks", "/u", "alice"}, "").status, 0);
    EXPECT_TRUE(g_received.empty());
}

TEST_F(FakeListenerTest, ShowAndPrintRequestsAreByteExact)
{
    const auto shown = Serve({"showNotes", "/u", "alice", "/q", "plan"}, "");
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].kind, QBCD_EXECQUERY);
    ASSERT_EQ(g_received[0].bytes.size(), 29u);
    EXPECT_EQ(g_received[0].bytes.substr(16), std::string("\0\0\0\0plan\0\0\0\0\0", 13));

    g_received.clear();
    const auto printed = Serve({"printNotes", "/u", "alice", "/q", "tag:home"}, "");
    ASSERT_EQ(printed.status, 0) << printed.err;
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].kind, QBCD_PRINTNOTES);
    // Shopping list and Pancakes.
    ASSERT_EQ(g_received[0].bytes.size(), 20u + 4 * 2);
    EXPECT_EQ(g_received[0].bytes.substr(16, 4), std::string("\2\0\0\0", 4));
}

TEST_F(DatabaseCommandsTest, ShowNotesWithoutTheMainProgram)
{
    const auto result = RunScript({"showNotes", "/u", "alice", "/q", "plan"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not locate Quillbox application. Please re-install and try again.\n");
}

TEST_F(DatabaseCommandsTest, ExportNotesToAFileAndToStandardOutputAlike)
{
    const std::string file = TempFile("export.qbex");
    const auto toFile = RunScript({"exportNotes", "/u", "alice", "/q", "tag:home", "/f", file});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const auto toStdout = RunScript({"exportNotes", "/u", "alice"}, "tag:home\n");
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    // The two runs may fall in different seconds: apart from the export
    // date, the files are the same byte for byte.
    const std::string fromFile = scripttest::ReadWhole(file);
    EXPECT_NE(fromFile.find("<title>Shopping list</title>"), std::string::npos);
    EXPECT_NE(fromFile.find("<title>Pancakes</title>"), std::string::npos);
    EXPECT_EQ(fromFile.find("<title>Welcome</title>"), std::string::npos);
    const std::regex exportDate("export-date=\"[^\"]*\"");
    EXPECT_EQ(std::regex_replace(fromFile, exportDate, "export-date"),
              std::regex_replace(toStdout.out, exportDate, "export-date"));
    const std::string second = TempFile("stdout.qbex");
    WriteWhole(second, toStdout.out);
    EXPECT_EQ(coralink::testing::RunProgram({"xmllint", "--noout", second}), 0);

    const auto refused = RunScript({"exportNotes", "/u", "alice", "/q", "tag:"});
    EXPECT_EQ(refused.status, 1);
}

}  // namespace
