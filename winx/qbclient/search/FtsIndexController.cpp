#include "qbclient/search/FtsIndexController.h"

#include "qbclient/search/IndexUpkeepHooks.h"
#include "qbclient/search/Search.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

constexpr DWORD kWaitStepMs = 1000;
constexpr ULONGLONG kProgressLineIntervalMs = 10000;
constexpr UINT kQueueAfl = 0x1050;
constexpr UINT kNotebookListenerMask = 0x803;

// The 14 Hangul syllables that are common in Korean text.
constexpr char16_t kKoreanWords[] = u"\uC740\uB294\uC774\uAC00\uC744\uB97C\uC640\uACFC\uC5D0\uC758\uACE0\uB2E4\uC11C\uAC8C";
constexpr double kKoreanNoteShare = 10.0 / 100.0;

bool IsTerminating()
{
    return Global::Instance().GetTerminating().IsSet();
}

bool StartsWithKorean(const CString& locale)
{
    return locale.View().starts_with(u"ko-");
}

// The process's locale as a language tag ("ko-KR" for "ko_KR.UTF-8"), from
// the first of LC_ALL, LC_MESSAGES and LANG that is set.
CString EnvironmentLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string tag(value);
        tag = tag.substr(0, tag.find_first_of(".@"));
        std::replace(tag.begin(), tag.end(), '_', '-');
        return CString(tag);
    }
    return CString();
}

std::vector<UINT> ListMembers(CQBBase& base, AttrDict list)
{
    std::vector<UINT> uids;
    base.GetForwardLinks(uids, base.Aid(list), base.Aid(list));
    return uids;
}

// Notes of the five note lists, sorted ascending (duplicates kept).
std::vector<UINT> AllNoteUids(CQBBase& base)
{
    std::vector<UINT> notes;
    for (const AttrDict list : {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES})
        base.GetForwardLinks(notes, base.Aid(list), base.Aid(list));
    std::sort(notes.begin(), notes.end());
    return notes;
}

}  // namespace

// ---- the banner ----

void CFtsUpdateNotificationDelegate::OnReindexStarting()
{
    std::lock_guard hold(m_cs);
    m_nPercent = 0;
}

void CFtsUpdateNotificationDelegate::OnReindexStep(UINT done, UINT total)
{
    std::lock_guard hold(m_cs);
    m_nPercent = total == 0 ? 100 : static_cast<int>(static_cast<ULONGLONG>(done) * 100 / total);
}

void CFtsUpdateNotificationDelegate::OnReindexFinished()
{
    std::lock_guard hold(m_cs);
    m_bFinished = true;
}

CString CFtsUpdateNotificationDelegate::GetText() const
{
    CString text = IndexUpkeepHooks().GetUiString(
        u"Reindex_Banner",
        u"Coralink is tidying up the notes in your account to improve search speed and accuracy. {0}% complete.");
    CString percent;
    percent.Format(u"%d", GetPercent());
    text.Replace(u"{0}", percent.GetString());
    return text;
}

bool CFtsUpdateNotificationDelegate::CanRemove() const
{
    std::lock_guard hold(m_cs);
    return m_bFinished;
}

int CFtsUpdateNotificationDelegate::GetPercent() const
{
    std::lock_guard hold(m_cs);
    return m_nPercent;
}

const GUID& CFtsUpdateNotificationDelegate::GetId()
{
    static const GUID id = {0x6d1f3a52, 0x8c0e, 0x4b7a, {0x9e, 0x21, 0x3f, 0x55, 0xa0, 0x7c, 0x14, 0xd9}};
    return id;
}

void CFtsUpdateNotificationDelegate::Reset()
{
    {
        std::lock_guard hold(m_cs);
        m_nPercent = 0;
        m_bFinished = false;
    }
    if (!m_bShown && m_bClosed)
        m_bClosed = false;
}

// ---- the queue worker ----

CReindexThread::CReindexThread()
{
    SetName(u"reindexThread");
}

CReindexThread::~CReindexThread()
{
    Stop();
}

bool CReindexThread::Start(CQBBase* base, std::weak_ptr<IQBReindexProgress> progress)
{
    QB_LOG_DEBUG(u"CReindexThread::Start: ");
    if (IsRunning()) {
        // The worker may be ending its last pass: it looks at the queue once
        // more before it ends.
        m_bMoreQueued = true;
        Wake();
        return true;
    }
    m_pBase = base;
    {
        std::lock_guard hold(m_progressLock);
        m_pProgress = std::move(progress);
    }
    m_bMoreQueued = false;
    if (CQBSimpleThreadImpl::Start())
        return true;
    qb::ProcessLogger().LogDebug(u"CReindexThread::Start: can't create thread, error: %s", u"thread creation failed");
    return false;
}

bool CReindexThread::Stop()
{
    {
        std::lock_guard hold(m_progressLock);
        m_pProgress.reset();
    }
    return CQBThread::Stop();
}

std::shared_ptr<IQBReindexProgress> CReindexThread::Progress()
{
    std::lock_guard hold(m_progressLock);
    return m_pProgress.lock();
}

DWORD CReindexThread::Run()
{
    qb::ProcessLogger().LogDebug(u"CReindexThread::Run: STARTING tid=%04x", GetCurrentThreadId());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    CQBBase* base = m_pBase;
    {
        CSQLiteConnectionRef connection(base);
        if (auto progress = Progress())
            progress->OnReindexStarting();
        while (!IsStopRequested() && !IsTerminating()) {
            if (!Reindex() && !m_bMoreQueued.exchange(false))
                break;
            if (IsStopRequested() || IsTerminating())
                break;
            WaitForStopEvent(kWaitStepMs);
        }
        if (auto progress = Progress())
            progress->OnReindexFinished();
    }
    qb::ProcessLogger().LogDebug(u"CReindexThread::Run: FINISHED tid=%04x", GetCurrentThreadId());
    return 0;
}

bool CReindexThread::WaitUntilAllowed()
{
    for (;;) {
        if (IsStopRequested() || IsTerminating())
            return false;
        if (IsUserIdle()) {
            if (!IndexUpkeepHooks().IsSyncActive())
                return true;
            QB_LOG_DEBUG(u"CReindexThread::Reindex: waiting for sync to finish");
        } else {
            QB_LOG_DEBUG(u"CReindexThread::Reindex: waiting for user idle");
        }
        WaitForStopEvent(kWaitStepMs);
    }
}

bool CReindexThread::Reindex()
{
    CQBBase* base = m_pBase;
    if (!base || !base->IsOpen())
        return false;
    const UINT queue = base->Aid(AttrDict::REINDEXQUEUE);
    std::vector<UINT> uids;
    base->GetLinks(queue, queue, kQueueAfl, uids);
    if (uids.empty())
        return false;
    std::sort(uids.begin(), uids.end());
    const UINT total = static_cast<UINT>(uids.size());
    qb::ProcessLogger().Info(u"Reindexing %u items", total);
    CString timing;
    timing.Format(u"CReindexThread::Reindex: %u items reindexed in ", total);
    CBlockProfiler profiler(timing.GetString(), u"\n");
    ULONGLONG lastLine = GetTickCount64();
    for (UINT k = 1; k <= total; ++k) {
        if (!WaitUntilAllowed())
            break;
        const UINT uid = uids[k - 1];
        ReindexItem(uid);
        if (auto progress = Progress())
            progress->OnReindexStep(k, total);
        if (!base->DequeueReindex(uid))
            qb::ProcessLogger().Error(u"Failed to remove item %u from reindex queue, error: %s", uid,
                                      CBaseLastError::GetErrorText().GetString());
        if (GetTickCount64() - lastLine > kProgressLineIntervalMs) {
            qb::ProcessLogger().Info(u"Reindexing progress: %u%% done", 100 * k / total);
            lastLine = GetTickCount64();
        }
    }
    const UINT left = base->GetLinkCount(queue, queue, kQueueAfl);
    if (left > 0)
        qb::ProcessLogger().Info(u"Finished reindexing, %u items still in queue", left);
    else
        qb::ProcessLogger().Info(u"Finished reindexing %u items", total);
    return true;
}

bool CReindexThread::ReindexItem(UINT uid)
{
    CQBBase* base = m_pBase;
    try {
        if (base->IsNote(uid)) {
            base->ReindexNoteFullText(uid, true);
            return true;
        }
        if (base->IsInList(uid, base->Aid(AttrDict::MESSAGES))) {
            base->ReindexMessageFullText(uid, true);
            return true;
        }
        return false;
    } catch (const CDBException& error) {
        qb::ProcessLogger().Error(u"Exception while reindexing item %u, exception code: %08X", uid, error.GetKind());
    } catch (const std::exception&) {
        qb::ProcessLogger().Error(u"Exception while reindexing item %u, exception code: %08X", uid, 0xE06D7363u);
    }
    return false;
}

// ---- the clean-up thread ----

CCleanupThread::CCleanupThread()
{
    SetName(u"cleanupThread");
}

CCleanupThread::~CCleanupThread()
{
    Stop();
}

bool CCleanupThread::Start()
{
    if (IsRunning()) {
        Wake();
        return true;
    }
    if (CQBSimpleThreadImpl::Start())
        return true;
    qb::ProcessLogger().LogDebug(u"CCleanupThread::Start: can't create thread, error: %s", u"thread creation failed");
    return false;
}

DWORD CCleanupThread::Run()
{
    qb::ProcessLogger().LogDebug(u"CCleanupThread::Run: STARTING tid=%04x", GetCurrentThreadId());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    qb::ProcessLogger().LogDebug(u"CCleanupThread::Run: FINISHED tid=%04x", GetCurrentThreadId());
    return 0;
}

// ---- the controller ----

CFtsIndexController::CFtsIndexController() : m_pBanner(std::make_shared<CFtsUpdateNotificationDelegate>(this))
{
    qb::ProcessLogger().LogDebug(u"CFtsIndexController::ctor: %08x", qb::AddressForLog(this));
    if (CBaseController* controller = CBaseController::Instance())
        m_bRegistered = controller->AddListener(this, u"FtsIndexController", kNotebookListenerMask);
}

CFtsIndexController::~CFtsIndexController()
{
    qb::ProcessLogger().LogDebug(u"CFtsIndexController::dtor: %08x", qb::AddressForLog(this));
    if (m_bRegistered) {
        if (CBaseController* controller = CBaseController::Peek())
            controller->RemoveListener(this);
    }
    m_reindexThread.Stop();
    m_cleanupThread.Stop();
}

bool CFtsIndexController::IsBaseUsable() const
{
    return m_pBase && m_pBase->IsOpen() && (m_pBase->GetState() & BASE_STATE_CLOSING) == 0;
}

void CFtsIndexController::StartWorkerWithBanner()
{
    m_pBanner->Reset();
    if (!m_pBanner->IsShown())
        IndexUpkeepHooks().ShowBanner(m_pBanner);
    m_reindexThread.Start(m_pBase, m_pBanner);
}

void CFtsIndexController::OnDatabaseOpened(CQBBase& base)
{
    m_pBase = &base;
    if (!IsBaseUsable())
        return;
    m_cleanupThread.Start();
    const UINT revision = QBFts3_GetTokenizerRevsion();
    const bool created = (base.GetState() & BASE_STATE_CREATED) != 0;
    const UINT baseItem = base.GetBaseItemUid();
    const UINT revisionAid = base.Aid(AttrDict::FTSTOKENIZERREV);
    if (created) {
        base.SetUInt(baseItem, revisionAid, revision);
    } else if (base.GetUInt(baseItem, revisionAid) == revision) {
        const UINT queue = base.Aid(AttrDict::REINDEXQUEUE);
        if (base.GetLinkCount(queue, queue, kQueueAfl) > 0)
            StartWorkerWithBanner();
    } else {
        IndexUpkeepHooks().ShowOpenProgressText(u"OpenDatabaseProgress_InitializingIndex", u"Initializing index");
        base.GetFts().Rebuild();
        base.SetUInt(baseItem, revisionAid, revision);
        ReindexAll();
    }
    if ((base.GetBaseLocalFlags() & kLocalFlagKoreanChecked) == 0) {
        if (!created && IsKoreanUser())
            ReindexAll();
        (void)base.ModifyBaseLocalFlags(0, kLocalFlagKoreanChecked);
    }
    if ((base.GetBaseLocalFlags() & kLocalFlagMessagesQueued) != 0)
        return;
    if (!created) {
        const std::vector<UINT> messages = ListMembers(base, AttrDict::MESSAGES);
        if (!messages.empty())
            QueueReindex(messages);
    }
    (void)base.ModifyBaseLocalFlags(0, kLocalFlagMessagesQueued);
}

bool CFtsIndexController::ReindexAll()
{
    if (!IsBaseUsable())
        return false;
    std::vector<UINT> uids = AllNoteUids(*m_pBase);
    const std::vector<UINT> messages = ListMembers(*m_pBase, AttrDict::MESSAGES);
    uids.insert(uids.end(), messages.begin(), messages.end());
    return !uids.empty() && QueueReindex(uids);
}

bool CFtsIndexController::QueueReindex(const std::vector<UINT>& uids)
{
    if (uids.empty() || !IsBaseUsable())
        return false;
    IndexUpkeepHooks().ShowOpenProgressText(u"OpenDatabaseProgress_PreparingForReindexing",
                                            u"Preparing for re-indexing");
    if (!m_pBase->QueueForReindex(uids)) {
        qb::ProcessLogger().Error(u"Failed to add %u items to reindex queue, error: %s",
                                  static_cast<UINT>(uids.size()), CBaseLastError::GetErrorText().GetString());
        return false;
    }
    StartWorkerWithBanner();
    return true;
}

namespace {

// The progress window of ReindexItems.
class CReindexProgress final : public IQBReindexProgress {
public:
    void OnReindexStarting() override {}
    void OnReindexStep(UINT done, UINT total) override
    {
        IndexUpkeepHooks().SetProgress(done, total, u"Reindexing database items...");
    }
    void OnReindexFinished() override { IndexUpkeepHooks().StopProgressReport(); }
};

}  // namespace

bool CFtsIndexController::ReindexItems(const std::vector<UINT>& uids)
{
    if (uids.empty() || !IsBaseUsable())
        return false;
    IIndexUpkeepHooks& hooks = IndexUpkeepHooks();
    hooks.StartProgressReport();
    hooks.SetProgress(0, 0, u"Reindexing database items...");
    CReindexProgress progress;
    {
        CBlockProfiler profiler(u"CBaseController::ReindexItems: executed in ", u"\n");
        CQBBase& base = *m_pBase;
        const UINT total = static_cast<UINT>(uids.size());
        UINT done = 0;
        for (const UINT uid : uids) {
            if (base.IsNote(uid))
                base.ReindexNoteFullText(uid, true);
            else if (base.IsInList(uid, base.Aid(AttrDict::MESSAGES)))
                base.ReindexMessageFullText(uid, true);
            progress.OnReindexStep(++done, total);
        }
        progress.OnReindexFinished();
    }
    return true;
}

bool CFtsIndexController::IsKoreanUser()
{
    if (!IsBaseUsable() || (m_pBase->GetBaseLocalFlags() & kLocalFlagKoreanChecked) != 0)
        return false;
    (void)m_pBase->ModifyBaseLocalFlags(0, kLocalFlagKoreanChecked);
    if ((m_pBase->GetState() & BASE_STATE_CREATED) != 0)
        return false;
    if (StartsWithKorean(GetUiLanguageCode()) || StartsWithKorean(EnvironmentLocale()))
        return true;
    for (const CString& locale : IndexUpkeepHooks().GetKeyboardLayoutLocales()) {
        if (StartsWithKorean(locale))
            return true;
    }
    std::vector<CString> words;
    for (const char16_t syllable : std::u16string_view(kKoreanWords))
        words.emplace_back(std::u16string_view(&syllable, 1));
    return NotesContainAnyWord(words, kKoreanNoteShare);
}

bool CFtsIndexController::NotesContainAnyWord(const std::vector<CString>& words, double share)
{
    CQBBase& base = *m_pBase;
    const double total = static_cast<double>(base.GetForwardLinkCount(base.Aid(AttrDict::ACTIVE_NOTES),
                                                                      base.Aid(AttrDict::ACTIVE_NOTES)) +
                                             base.GetForwardLinkCount(base.Aid(AttrDict::LINKED_NOTES),
                                                                      base.Aid(AttrDict::LINKED_NOTES)) +
                                             base.GetForwardLinkCount(base.Aid(AttrDict::SHARED_NOTES),
                                                                      base.Aid(AttrDict::SHARED_NOTES)));
    if (total <= 0)
        return false;
    CUidVector found;
    for (const CString& word : words) {
        // Every note of the account, whatever the navigation shows.
        CSearch search(&base);
        search.SetScopeKind(1);
        CUidVector notes;
        try {
            search.ParseAndExecute(word.GetString(), notes, SEARCH_PARSE_KEEP);
        } catch (const CDBException&) {
            continue;
        }
        found.InsertAll(notes.GetUids());
        if (static_cast<double>(found.GetCount()) >= share * total)
            return true;
    }
    return false;
}

void CFtsIndexController::OnBaseClosing()
{
    m_reindexThread.Stop();
    m_cleanupThread.Stop();
    m_pBase = nullptr;
}

void CFtsIndexController::OnNotesUpdated(const CUidVector&, DWORD)
{
    m_cleanupThread.Start();
}

void CFtsIndexController::OnNotesDeleted(const CUidVector&, DWORD)
{
    m_cleanupThread.Start();
}

void CFtsIndexController::WaitForWorker()
{
    while (m_reindexThread.IsRunning())
        Sleep(10);
}
