#include "qbscript/QBScript.h"

#include "qbscript/QBScriptCmd.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/ipc/QuillboxAppFinder.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseChangeReport.h"
#include "qbclient/store/notedb/BaseChangeReporter.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Five minutes: another run on the same database finishes its command first.
constexpr DWORD kDatabaseMutexWaitMs = 300000;
constexpr int kMaxDatabasePath = 260;

// The item types the main program is told about, in kind order (kinds
// 3i+1, 3i+2, 3i+3 are created, changed, deleted of type i).
constexpr UINT kReportedItemTypes[] = {5, 29, 2, 7, 6, 1, 30, 4, 16, 17, 18, 26, 27, 28};
constexpr UINT kResourceItemType = 4;
// The store refines a type at the commit (a business note, a linked tag)
// in the bits above the low byte; the change kinds go by the low byte.
constexpr UINT kItemTypeMask = 0xFF;
constexpr UINT kNoteChangedKind = 17;

}  // namespace

UINT ScriptChangeKind(UINT refinedType, int state)
{
    const UINT itemType = refinedType & kItemTypeMask;
    const UINT* found = std::find(std::begin(kReportedItemTypes), std::end(kReportedItemTypes), itemType);
    if (itemType == 0 || found == std::end(kReportedItemTypes))
        return 0;
    const UINT first = static_cast<UINT>(found - std::begin(kReportedItemTypes)) * 3 + 1;
    switch (state) {
    case CItem::stateCreated:
        return first;
    case CItem::stateChanged:
        return first + 1;
    case CItem::stateKilled:
        return first + 2;
    default:
        return 0;
    }
}

void CScriptChanges::Add(UINT kind, UINT uid)
{
    std::vector<UINT>& list = m_lists.at(kind - 1);
    const auto at = std::lower_bound(list.begin(), list.end(), uid);
    if (at == list.end() || *at != uid)
        list.insert(at, uid);
}

void CScriptChanges::Clear()
{
    for (std::vector<UINT>& list : m_lists)
        list.clear();
}

std::vector<UINT> CScriptChanges::StorageOrder()
{
    std::vector<UINT> kinds;
    for (UINT kind = 25; kind <= 42; ++kind)
        kinds.push_back(kind);
    for (UINT kind = 1; kind <= 24; ++kind)
        kinds.push_back(kind);
    return kinds;
}

// ---- choosing, locking and opening the database ----

CString GetScriptDataFolder()
{
    // "QuillboxPath" when set, else the program's data folder; created.
    return GetAppDataFolder();
}

CString GetScriptDatabasePath(const CString& userName)
{
    // The "Databases" folder is created too, so that a command that creates
    // the database finds its folder.
    CString path = GetScriptDataFolder();
    path.TrimRight(u"\\/");
    path += u"/Databases";
    CreateDirectoryW(path.GetString(), nullptr);
    return path + u"/" + userName + u".lnb";
}

CString GetScriptMutexName(const CString& absoluteDatabasePath)
{
    CString name;
    name.Format(u"ZIVovedu$$%s$$Mutex", absoluteDatabasePath);
    name.Replace(u'\\', u'$');
    name.Replace(u'/', u'$');
    return u"Global\\" + name;
}

namespace {

bool ReadLastLogin(CString& out)
{
    return OptionsRegistryStore().ReadString(out, u"LastLogin") && !out.IsEmpty();
}

CString SystemErrorText(DWORD code)
{
    CString text = winx::GetSystemErrorMessage(code);
    text.TrimRight(u" \r\n.");
    return text;
}

}  // namespace

bool OpenScriptDatabase(CQBScriptCmd& command, CQBBase& base, bool create)
{
    CString& fileName = command.DatabaseFileName();
    if (fileName.IsEmpty()) {
        CString& userName = command.UserNameField();
        if (userName.IsEmpty() && !ReadLastLogin(userName)) {
            const char* variable = std::getenv("USERNAME");
            userName = variable ? CString(variable) : CString();
        }
        if (!userName.IsEmpty())
            fileName = GetScriptDatabasePath(userName);
    }
    if (fileName.IsEmpty()) {
        command.ReportError(u"Can't determine database file name");
        return false;
    }

    char16_t absolute[kMaxDatabasePath] = {};
    const DWORD length = GetFullPathNameW(fileName.GetString(), kMaxDatabasePath, absolute, nullptr);
    if (length == 0 || length >= kMaxDatabasePath) {
        command.ReportErrorF(u"Invalid database file name: \"%s\"", fileName);
        return false;
    }
    fileName = absolute;

    const CString mutexName = GetScriptMutexName(fileName);
    winx::CNamedMutex& mutex = command.DatabaseMutex();
    if (!mutex.Open(mutexName)) {
        command.ReportErrorF(u"Can't create mutex: \"%s\", error: %s", mutexName, SystemErrorText(GetLastError()));
        return false;
    }
    // A run that was killed released the mutex with its process, so the
    // next run gets it as a free one.
    if (mutex.Wait(kDatabaseMutexWaitMs) != WAIT_OBJECT_0) {
        command.ReportErrorF(u"Can't acquire mutex: \"%s\", error: %s", mutexName, SystemErrorText(GetLastError()));
        return false;
    }
    if (!base.Open(fileName.GetString(), create ? QBBASE_OPEN_CREATE : 0)) {
        command.ReportErrorF(u"Can't open database \"%s\", error: %s", fileName, CBaseLastError::GetErrorText());
        return false;
    }
    return true;
}

// ---- CQBScript ----

CQBScript::CQBScript(CQBBase& base, IQBScriptError* errors) : m_base(base), m_errors(errors)
{
    m_base.AddCallback(this);
}

CQBScript::~CQBScript()
{
    m_base.RemoveCallback(this);
    ReportBaseChanges();
}

void CQBScript::ReportError(const char16_t* text) const
{
    if (m_errors)
        m_errors->Print(text);
}

bool CQBScript::GetDatabaseGuid(GUID& guid)
{
    const UINT baseItem = m_base.GetBaseItemUid();
    return baseItem != 0 && m_base.GetGuid(baseItem, 0, guid);
}

bool CQBScript::ReportBaseChanges()
{
    if (!FindListenerWindow())
        return false;
    for (UINT kind : CScriptChanges::StorageOrder())
        SendChangeList(m_changes.Of(kind), kind);
    ClearBaseChanges();
    return true;
}

bool CQBScript::SendChangeList(const std::vector<UINT>& uids, UINT kind)
{
    BaseChangeReport report;
    report.kind = kind;
    report.uids = uids;
    CBuffer payload;
    // A failed report is not the user's concern: the command's result stands.
    return !uids.empty() && FindListenerWindow() && GetDatabaseGuid(report.databaseGuid) &&
           BuildBaseChangeReport(report, payload) &&
           CBaseChangeReporter().SendBaseChangeReport(payload.GetData(), payload.GetSize());
}

void CQBScript::ClearBaseChanges()
{
    m_changes.Clear();
}

void CQBScript::CollectBaseChanges(CTran& tran)
{
    for (const auto& [uid, item] : tran.GetLoadedItems().Items()) {
        const int state = item->GetState();
        if (state != CItem::stateCreated && state != CItem::stateChanged)
            continue;
        if (const UINT kind = ScriptChangeKind(item->GetType(), state))
            m_changes.Add(kind, uid);
        if ((item->GetType() & kItemTypeMask) != kResourceItemType)
            continue;
        // A resource's note changed with it, unless the transaction itself
        // created, changed or deleted the note.
        const UINT note = m_base.GetFirstLinkOfItem(*item);
        if (note == 0)
            continue;
        const CItem* loadedNote = tran.FindLoadedItem(note);
        const bool noteTouched = (loadedNote && (loadedNote->GetState() == CItem::stateCreated ||
                                                 loadedNote->GetState() == CItem::stateChanged)) ||
                                 tran.GetKilledItems().FindByUid(note);
        if (!noteTouched)
            m_changes.Add(kNoteChangedKind, note);
    }
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        if (const UINT kind = ScriptChangeKind(item->GetType(), item->GetState()))
            m_changes.Add(kind, uid);
    }
}

void CQBScript::LogCallback(const char16_t* format) const
{
    qbsync::SyncLogDebug(format, m_base.GetDatabasePath().GetString());
}

void CQBScript::OnBaseUpgrade(CTran*, bool*) { LogCallback(u"CQBScript::OnBaseUpgrade: %s\n"); }
void CQBScript::OnBaseOpening(CQBBase*, bool*) { LogCallback(u"CQBScript::OnBaseOpening: %s\n"); }
void CQBScript::OnBaseOpened(CQBBase*) { LogCallback(u"CQBScript::OnBaseOpened: %s\n"); }
void CQBScript::OnBaseClosing(CQBBase*) { LogCallback(u"CQBScript::OnBaseClosing: %s\n"); }
void CQBScript::OnBaseQuotaExceeded(CQBBase*) { LogCallback(u"CQBScript::OnBaseQuotaExceeded: %s\n"); }

void CQBScript::OnBaseTranCommitted(CTran* tran, DWORD)
{
    LogCallback(u"CQBScript::OnBaseTranCommitted: %s\n");
    if (tran)
        CollectBaseChanges(*tran);
}

void CQBScript::OnBaseException(CTran*, DWORD, const char16_t*, DWORD)
{
    LogCallback(u"CQBScript::OnBaseException: %s\n");
}

void CQBScript::OnBaseEvent(const char16_t* name, const char16_t* detail)
{
    qbsync::SyncLogDebug(u"CQBScript::OnBaseEvent: %s %s\n", name ? name : u"", detail ? detail : u"");
}
