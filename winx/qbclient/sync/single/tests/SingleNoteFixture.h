#pragma once
// The note database served by the database controller and the stand-in
// service with the account, for the single-note sync, the edit locks and
// the note viewers: notebooks and notes made locally, one note synced
// outside a run, and the logs shown when a test fails.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/single/SyncNote.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace singlenotetest {

inline std::string Qbml(const std::string& text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE qb-note SYSTEM \"qbml.dtd\"><qb-note>" + text +
           "</qb-note>";
}

class CSingleNoteTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        CBaseController::Instance()->SetDatabase(&m_base);
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (int level = qbsync::SYNC_LOG_ERROR; level <= qbsync::SYNC_LOG_DEBUG; ++level)
                for (const std::string& line : syncLog.Lines(level))
                    std::printf("sync log %d: %s\n", level, line.c_str());
            for (const CString& line : appLog.Lines(LOG_LEVEL_DEBUG))
                std::printf("app log: %s", line.ToUtf8().c_str());
        }
        CBaseController::Instance()->SetDatabase(nullptr);
        CAccountSyncTest::TearDown();
    }

    UINT Notebook(const char16_t* name, UINT flags = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); },
                      [&](CTran&, CItem& item) {
                          if (flags)
                              m_base.ModifyItemFlags(&item, Aid(AttrDict::FLAGS), 0, flags);
                      });
    }
    UINT Note(UINT notebook, const char16_t* title, const std::string& text)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran& t, CItem& note) {
                          ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, Qbml(text).c_str()));
                          ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &note, notebook, nullptr));
                      });
    }
    bool SyncOne(UINT uid)
    {
        qbsync::CSyncNote sync(&m_base, nullptr);
        return sync.Sync(uid);
    }
    // Empty for a note the service does not know.
    std::string GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return guid == GUID_NULL ? std::string() : GuidToStdString(guid);
    }
    size_t CallCount(const char* method) { return service.CallsOf(method).size(); }
    // Polls for up to 4 s of real time.
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int round = 0; round < 400 && !done(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
};

}  // namespace singlenotetest
