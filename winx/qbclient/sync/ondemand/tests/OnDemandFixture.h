#pragma once
// The note database of the test's home served by the database controller,
// the stand-in service with the account, and partial notes: notes whose
// metadata the local database holds (as an on-demand sync stores them)
// while their content and resource bodies are only on the service.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"
#include "qbclient/sync/controller/tests/RecordingDialogs.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/download/NoteSaver.h"

#include "platform/Clock.h"
#include "platform/Network.h"

#include <atomic>

#include <cstdio>
#include <string>
#include <vector>

namespace ondemandtest {

using quillbox::orbis::Note;
using quillbox::orbis::Resource;

// A clock whose ticks move only when the test advances them, while sleeps
// still take their real time (a manual clock's sleeps would move the ticks
// for every thread of the program).
class CTestTicks : public winx::IClock {
public:
    std::uint64_t TickCount64() override { return m_tick.load(); }
    std::int64_t UnixTimeMs() override { return winx::SystemClock().UnixTimeMs(); }
    void Sleep(DWORD milliseconds) override { winx::SystemClock().Sleep(milliseconds); }
    void Advance(std::uint64_t milliseconds) { m_tick += milliseconds; }

private:
    std::atomic<std::uint64_t> m_tick{1000};
};

// Wants every note it is asked about.
template <class Interface>
class CWantEverything : public Interface {
public:
    bool IsNoteWanted(UINT) override { return true; }
};

class COnDemandTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        CBaseController::Instance()->SetDatabase(&m_base);
        winx::SetConnectedStateOverride(true);
    }
    void TearDown() override
    {
        winx::SetConnectedStateOverride(std::nullopt);
        CBaseController::Instance()->SetDatabase(nullptr);
        CAccountSyncTest::TearDown();
    }

    static std::string Guid(int kind, int i)
    {
        char text[40];
        std::snprintf(text, sizeof(text), "%02x000000-0000-4000-8000-%012d", kind, i);
        return text;
    }
    static std::string NoteGuid(int i) { return Guid(0x1a, i); }
    static std::string ResourceGuid(int i) { return Guid(0x3c, i); }
    static std::string Content(int i) { return "<qb-note>" + std::string(100, static_cast<char>('a' + i % 26)) + "</qb-note>"; }
    static std::string Body(int i) { return std::string(700, static_cast<char>('A' + i % 26)); }

    // Note `i` with one resource on the service; its metadata stored
    // locally (no content, no resource body). The local note's uid.
    static constexpr bool kNotOnService = false;
    UINT PartialNote(int i, const std::string& title = {}, bool onService = true, const std::string& mime = "application/pdf")
    {
        Resource resource;
        resource.__set_guid(ResourceGuid(i));
        resource.__set_noteGuid(NoteGuid(i));
        resource.__set_mime(mime);
        resource.data.__set_body(Body(i));
        resource.data.__set_size(static_cast<int32_t>(Body(i).size()));
        resource.data.__set_bodyHash(resourcetest::Md5Bytes(Body(i)));
        resource.__isset.data = true;
        Note note;
        note.__set_guid(NoteGuid(i));
        note.__set_title(title.empty() ? "Note " + std::to_string(i) : title);
        note.__set_contentHash(resourcetest::Md5Bytes(Content(i)));
        note.__set_contentLength(static_cast<int32_t>(Content(i).size()));
        note.__set_created(1767225600000);
        note.__set_updated(1767225600000);
        note.__set_active(true);
        note.__set_updateSequenceNum(100 + i);
        note.__set_resources({resource});
        if (onService)
            service.AddNote(note, Content(i));

        Note metadata = note;
        metadata.resources[0].data.body.clear();
        metadata.resources[0].data.__isset.body = false;
        qbsync::OrbisNoteSaver saver(m_base, nullptr);
        return saver.SaveNote(metadata, qbsync::kAccountNoteContext, 0);
    }

    bool HasContent(UINT note) { return m_base.HasAttr(note, Aid(AttrDict::CONTENT)); }

    std::vector<std::string> DebugLines() const { return syncLog.Lines(qbsync::SYNC_LOG_DEBUG); }
    bool Logged(const std::string& line) const
    {
        for (const std::string& logged : DebugLines())
            if (logged.find(line) != std::string::npos)
                return true;
        return false;
    }

    synccontrollertest::CRecordingDialogs dialogs;
};

}  // namespace ondemandtest
