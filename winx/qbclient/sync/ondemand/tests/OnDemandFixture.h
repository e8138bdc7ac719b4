#pragma once
// The note database of the test's home served by the database controller,
// the stand-in service with the account, and partial notes: notes whose
// metadata the local database holds (as an on-demand sync stores them)
// while their content and resource bodies are only on the service.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"
#include "qbclient/sync/controller/tests/RecordingDialogs.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/sync/base/SyncBaseWriter.h"

#include <functional>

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

    static constexpr const char* kNotebookGuid = "2b000000-0000-4000-8000-000000000001";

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
        note.__set_notebookGuid(kNotebookGuid);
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
        return SaveAsSynced(metadata);
    }

    struct ResourceSpec {
        std::string mime;
        std::string body;
    };
    static std::string ResourceGuid(int note, size_t k) { return Guid(0x3c, note * 10 + static_cast<int>(k)); }

    // Note `i` with its content and resources, on the service and stored
    // locally whole, each resource's data in a file beside the database, as
    // sync state (no local change). The note's uid.
    UINT StoredNote(int i, const std::vector<ResourceSpec>& specs)
    {
        Note note;
        note.__set_guid(NoteGuid(i));
        note.__set_title("Stored " + std::to_string(i));
        note.__set_notebookGuid(kNotebookGuid);
        note.__set_content(Content(i));
        note.__set_contentHash(resourcetest::Md5Bytes(Content(i)));
        note.__set_contentLength(static_cast<int32_t>(Content(i).size()));
        note.__set_created(1767225600000);
        note.__set_updated(1767225600000);
        note.__set_active(true);
        note.__set_updateSequenceNum(200 + i);
        for (size_t k = 0; k < specs.size(); ++k) {
            Resource resource;
            resource.__set_guid(ResourceGuid(i, k));
            resource.__set_noteGuid(NoteGuid(i));
            resource.__set_mime(specs[k].mime);
            resource.data.__set_body(specs[k].body);
            resource.data.__set_size(static_cast<int32_t>(specs[k].body.size()));
            resource.data.__set_bodyHash(resourcetest::Md5Bytes(specs[k].body));
            resource.__isset.data = true;
            resource.__set_updateSequenceNum(300 + i);
            note.resources.push_back(resource);
        }
        note.__isset.resources = true;
        service.AddNote(note, Content(i));
        const UINT uid = SaveAsSynced(note);
        for (size_t k = 0; k < specs.size(); ++k)
            MoveDataToFile(UidOf(ResourceGuid(i, k)));
        return uid;
    }

    void ChangeAsSyncState(UINT uid, const std::function<void(CItem&)>& change)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.GetItem(uid);
        ASSERT_NE(item, nullptr);
        change(*item);
        ASSERT_TRUE(qbsync::CommitSyncTransaction(tran, u"test", 0));
    }

    // Stores the service's note as the sync does (no local change).
    UINT SaveAsSynced(const Note& note)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        qbsync::OrbisNoteSaver saver(m_base, nullptr);
        CItem* item = saver.SaveNoteInTran(tran, note, qbsync::kAccountNoteContext);
        const UINT uid = item ? item->GetUid() : 0;
        EXPECT_TRUE(qbsync::CommitSyncTransaction(tran, u"test", 0));
        return uid;
    }

    void MoveDataToFile(UINT resource)
    {
        ChangeAsSyncState(resource, [&](CItem& item) {
            CBuffer data;
            ASSERT_TRUE(m_base.GetItemResourceData(item, data));
            CMemBlock block;
            ASSERT_TRUE(block.Create(data.GetSize(), false));
            ASSERT_TRUE(block.Write(data.GetData(), data.GetSize(), 0));
            ASSERT_TRUE(m_base.WriteResourceDataToFile(item, block));
        });
    }

    // The MD5 of the resource's local data; empty when it has none.
    std::string DataMd5(UINT resource)
    {
        CBuffer data;
        if (!m_base.GetResourceData(resource, data))
            return {};
        return resourcetest::Md5Bytes(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()));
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
