// CBaseController: opening and closing the account's note database, its
// names and descriptions, and the hooks' defaults.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/OpenDatabaseProgress.h"

#include "qbclient/app/base/identity/CloudFolder.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/LimitsValidator.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/diagnostics/StackWalker.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/File.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

namespace {

constexpr DWORD kFileNotReadyRetries = 60;
constexpr DWORD kFileNotReadyDelayMs = 1000;
constexpr UINT kStackTraceFrames = 15;
// How long the close waits for the browser's resource thread to let go of
// its connection; the store's own close still waits for it after that.
constexpr DWORD kBrowserTaskTimeoutMs = 5000;

class CDefaultSyncHooks final : public IBaseSyncHooks {};

// Run on the embedded browser's resource thread: lets go of that thread's
// connection to the note database, then tells the closing thread.
class CloseDatabaseConnectionBrowserTask {
public:
    explicit CloseDatabaseConnectionBrowserTask(CQBBase& base) : m_base(base) {}
    std::future<void> GetDone() { return m_done.get_future(); }
    void Execute()
    {
        m_base.GetConnectionMgr().ReleaseThreadConnection();
        m_done.set_value();
    }

private:
    CQBBase& m_base;
    std::promise<void> m_done;
};
class CDefaultAppHooks final : public IBaseAppHooks {};

CString AccountPart(const CString& name)
{
    const int hash = name.Find(u'#');
    return hash < 0 ? name : name.Left(hash);
}

CString FormatSize(ULONGLONG bytes)
{
    CString text;
    return FormatByteSize(text, bytes, 0);
}

CString DriveTypeName(const CString& path)
{
    CString folder = path;
    RemoveFileSpec(folder);
    const UINT type = GetDriveTypeW(folder.GetString());
    switch (type) {
    case DRIVE_UNKNOWN:
    case DRIVE_NO_ROOT_DIR:
        return u"Unknown";
    case DRIVE_REMOVABLE:
        return u"Removable";
    case DRIVE_FIXED:
        return u"Fixed";
    case DRIVE_REMOTE:
        return u"Remote";
    case DRIVE_CDROM:
        return u"CDROM";
    case DRIVE_RAMDISK:
        return u"RAMDisk";
    default: {
        CString text;
        text.Format(u"0x%04X", type);
        return text;
    }
    }
}

// The three folder kinds that warn before a database there is opened.
struct FolderWarning {
    int kind;
    const char16_t* box;
    const char16_t* refusedLine;
};

const FolderWarning kFolderWarnings[] = {
    {2, u"DatabaseInNetworkPathWarning", u"[Base] User opted not to open database located in a network folder."},
    {3, u"DatabaseInDropboxPathWarning", u"[Base] User opted not to open database located in a Dropbox folder."},
    {4, u"DatabaseInOneDrivePathWarning", u"[Base] User opted not to open database located in a OneDrive folder."},
};

}  // namespace

// ---- the hooks' defaults ----

UINT IBaseSyncHooks::GetUnsyncedNotesNotebook(CQBBase& base, CTran& tran)
{
    constexpr const char16_t* kName = u"Unsynced Notes";
    if (const UINT notebook = base.FindNotebookByNameInTran(tran, kName))
        return notebook;
    CItem* created = base.CreateNotebookItem(tran, kName);
    return created ? created->GetUid() : 0;
}

void IBaseSyncHooks::LogDebug(const CString& line)
{
    QB_LOG_DEBUG(u"%s", line.GetString());
}

IBaseSyncHooks& CBaseController::SyncHooks() const
{
    static CDefaultSyncHooks defaults;
    IBaseSyncHooks* hooks = m_syncHooks.load();
    return hooks ? *hooks : defaults;
}

IBaseAppHooks& CBaseController::AppHooks() const
{
    static CDefaultAppHooks defaults;
    IBaseAppHooks* hooks = m_appHooks.load();
    return hooks ? *hooks : defaults;
}

CQBBase* CBaseController::GetOpenNoteDatabase()
{
    CBaseController* controller = Instance();
    CQBBase* base = controller ? controller->GetNoteDatabase() : nullptr;
    return base && base->IsOpen() ? base : nullptr;
}

// ---- names ----

bool CBaseController::IsUnsafeDatabaseName(const CString& name)
{
    if (name.IsEmpty() || name.Find(u"..") >= 0)
        return true;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char16_t ch = name[i];
        if (ch < 0x20 || ch == 0x7F || ch == u'/' || ch == u'\\')
            return true;
    }
    return false;
}

CString CBaseController::GetDatabasePath(const CString& name)
{
    CString path = Context::GetDatabasesFolder();
    AddTrailingBackslash(path);
    path += name;
    path += u".lnb";
    return path;
}

bool CBaseController::TryGetDatabaseName(CString& name) const
{
    CBase* database = GetDatabase();
    if (!database || !database->IsOpen())
        return false;
    name = FindFileName(database->GetDatabasePath().GetString());
    RemoveExtension(name);
    return true;
}

CString CBaseController::GetDatabaseName() const
{
    CString name;
    return TryGetDatabaseName(name) ? name : CString();
}

bool CBaseController::TryGetAccountName(CString& name) const
{
    if (!TryGetDatabaseName(name))
        return false;
    name = AccountPart(name);
    return true;
}

CString CBaseController::GetAccountName() const
{
    CString name;
    return TryGetAccountName(name) ? name : CString();
}

CString CBaseController::GetAccountDisplayName() const
{
    if (Global::Instance().ShowAccountEmail.Get() != 0 && !m_accountEmail.IsEmpty())
        return m_accountEmail;
    return GetAccountName();
}

CString CBaseController::DescribeOpenDatabase()
{
    CBase* database = GetDatabase();
    if (!database || !database->IsOpen())
        return CString();
    const CString& path = database->GetDatabasePath();
    ULONGLONG size = 0;
    GetFileSize64(path.GetString(), size);
    m_sizeAtOpen = size;
    CString folder = path;
    RemoveFileSpec(folder);
    CString free;
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (GetDiskFreeSpaceExW(folder.GetString(), &available, &total, &totalFree))
        free.Format(u" %s free", FormatSize(available.QuadPart).GetString());
    CString text;
    text.Format(u"%s (%s %s%s)", path.GetString(), FormatSize(size).GetString(), DriveTypeName(path).GetString(),
                free.GetString());
    if (IBaseCrashReporter* reporter = m_crashReporter.load())
        reporter->SetInformation(3, text.GetString());
    return text;
}

CString CBaseController::DescribeClosingDatabase() const
{
    CBase* database = GetDatabase();
    if (!database || !database->IsOpen())
        return CString();
    const CString& path = database->GetDatabasePath();
    ULONGLONG size = 0;
    GetFileSize64(path.GetString(), size);
    const bool shrank = size < m_sizeAtOpen;
    const ULONGLONG change = shrank ? m_sizeAtOpen - size : size - m_sizeAtOpen;
    CString text;
    text.Format(u"%s (%s %c%s)", path.GetString(), FormatSize(size).GetString(), shrank ? u'-' : u'+',
                FormatSize(change).GetString());
    return text;
}

// ---- opening ----

CQBBase& CBaseController::NoteDatabaseToOpen()
{
    if (CQBBase* served = GetNoteDatabase())
        return *served;
    m_ownedDatabase = std::make_unique<CQBBase>();
    SetDatabase(m_ownedDatabase.get());
    Global::Instance().SetDatabase(m_ownedDatabase.get());
    return *m_ownedDatabase;
}

bool CBaseController::ConfirmFolderLocation(const CString& folder)
{
    const int kind = GetCloudFolderKind(folder);
    for (const FolderWarning& warning : kFolderWarnings) {
        if (warning.kind != kind)
            continue;
        MessageBoxRequest request;
        request.name = warning.box;
        request.parameters = {{u"Folder", folder}};
        request.buttons = {u"OpenDatabase", u"Cancel"};
        request.defaultButton = u"Cancel";
        if (GetDialogService().ShowMessageBox(request) == u"OpenDatabase")
            return true;
        qb::ProcessLogger().Info(u"%s", warning.refusedLine);
        return false;
    }
    return true;
}

bool CBaseController::OpenNoteDatabase(const CString& path)
{
    CQBBase& base = NoteDatabaseToOpen();
    for (DWORD retry = 0;; ++retry) {
        if (base.Open(path.GetString(), QBBASE_OPEN_CREATE)) {
            if (retry > 0)
                QB_LOG_DEBUG(u"CBaseController::OpenDatabase: nRetry=%u nRetryDelay=%u", retry, kFileNotReadyDelayMs);
            return true;
        }
        const DWORD error = CBaseLastError::GetError();
        if (error != BaseError::FILE_NOT_READY || retry == kFileNotReadyRetries)
            return false;
        QB_LOG_DEBUG(u"CBaseController::OpenDatabase: Can't open base %s, error: %s", path.GetString(),
                     CBaseLastError::GetErrorText().GetString());
        winx::Clock().Sleep(kFileNotReadyDelayMs);
    }
}

bool CBaseController::OpenDatabase(const CString& name, DWORD flags)
{
    {
        CString line;
        line.Format(u"CBaseController::OpenDatabase: %s flags=0x%x", name.GetString(), flags);
        SyncHooks().LogDebug(line);
    }
    if (IsDatabaseOpen())
        CloseBase();
    if (name.IsEmpty())
        return false;
    // A name is a file name in the databases folder and nothing else.
    if (IsUnsafeDatabaseName(name)) {
        qb::ProcessLogger().Error(u"[Base] Internal error: \"%s\" is not a valid database name: %s",
                                  name.GetString(), u"has invalid characters");
        return false;
    }

    const CString folder = Context::GetDatabasesFolder();
    if (!CreateDirectoryTree(folder.GetString())) {
        const DWORD error = GetLastError();
        qb::ProcessLogger().Error(u"[Base] Can't access folder \"%s\", error: %s", folder.GetString(),
                                  winx::GetSystemErrorMessage(error).GetString());
    }
    if ((flags & kOpenSkipFolderWarnings) == 0 && !ConfirmFolderLocation(folder))
        return false;

    CString path = GetDatabasePath(name);
    const bool exists = FileExists(path.GetString());
    if (!exists) {
        const int check = CLimitsValidator::ValidateUsername(AccountPart(name));
        if (check != 0) {
            qb::ProcessLogger().Error(u"[Base] Internal error: \"%s\" is not a valid database name: %s",
                                      name.GetString(), CLimitsValidator::GetResultText(check).GetString());
            qb::ProcessLogger().Error(u"[Base] Stack trace:");
            CStackWalker walker;
            const CString trace = walker.GetStackTrace(kStackTraceFrames);
            int start = 0;
            while (start < trace.GetLength()) {
                int end = trace.Find(u'\n', start);
                if (end < 0)
                    end = trace.GetLength();
                qb::ProcessLogger().Error(u"%s", trace.Mid(start, end - start).GetString());
                start = end + 1;
            }
            return false;
        }
    }
    ULONGLONG size = 0;
    if ((flags & kOpenMoveFromPreviousLocation) != 0 &&
        (!exists || (GetFileSize64(path.GetString(), size) && size == 0)) && MoveFilesToNewDefaultLocation(path))
        path = GetDatabasePath(name);

    Global& global = Global::Instance();
    SyncHooks().SetLargeResourceThreshold(static_cast<ULONGLONG>(global.LargeResourceThreshold.Get()) << 20);
    COpenDatabaseProgress& progress = *COpenDatabaseProgress::Instance();
    progress.Start(global.GetMainWindow(), GetOpenProgressText(u"OpenDatabaseProgress_OpeningDatabase"), 1000);
    // The store's lock waits without a bound (a timed-out wait would be a
    // fault of its own), so BaseLockTimeout has nothing to set here.

    qb::ProcessLogger().Info(u"[Base] Opening database: %s", path.GetString());
    {
        CBlockProfiler profiler(u"CBaseController::OpenDatabase: base opened in ", u"\n");
        if (!OpenNoteDatabase(path)) {
            const DWORD error = CBaseLastError::GetError();
            progress.Stop();
            if (error != BaseError::BASE_ACCESS_DENIED && error != BaseError::BASE_UPGRADE_DENIED)
                ReportDatabaseOpenError(path, error);
            return false;
        }
    }
    global.SetBaseIsOpen(true);
    if (global.LastLogin.Get() != name)
        global.SetLastLogin(name);
    CQBBase& base = *GetNoteDatabase();
    m_accountEmail = base.GetText(base.GetBaseItemUid(), base.Aid(AttrDict::USER_EMAILADDRESS));
    qb::ProcessLogger().Info(u"[Base] Opened database: %s", DescribeOpenDatabase().GetString());
    qb::ProcessLogger().Info(u"* [UserInfo] email: %s", m_accountEmail.GetString());
    qb::ProcessLogger().Info(u"* [UserInfo] user ID: %u",
                             base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_USERID)));
    DeliverControllerBaseFullyOpened();
    progress.Stop();
    return true;
}

void CBaseController::ReportDatabaseOpenError(const CString& path, DWORD code)
{
    const CString error = GetBaseErrorName(code);
    CString line;
    line.Format(u"CBaseController::ReportDatabaseOpenError: \"%s\", error: %s", path.GetString(), error.GetString());
    SyncHooks().LogDebug(line);
    qb::ProcessLogger().Error(u"[Base] Can't open database \"%s\", error: %s", path.GetString(), error.GetString());
    MessageBoxRequest request;
    request.name = u"DatabaseOpenError";
    request.parameters = {{u"FileName", path}, {u"Error", error}};
    request.buttons = {u"OK"};
    request.defaultButton = u"OK";
    GetDialogService().ShowMessageBox(request);
}

void CBaseController::OnSyncFinished(DWORD syncResult)
{
    if (CQBBase* base = GetNoteDatabase(); base && base->IsOpen()) {
        const CString email = base->GetText(base->GetBaseItemUid(), base->Aid(AttrDict::USER_EMAILADDRESS));
        if (email != m_accountEmail) {
            m_accountEmail = email;
            AppHooks().UpdateAppTitle();
        }
    }
    constexpr DWORD kSyncOutOfMemory = 8;
    if (syncResult == kSyncOutOfMemory)
        AppHooks().ShowAlert(u"SyncFailOOMAlert");
}

// ---- closing ----

void CBaseController::AddClosingDelegate(std::shared_ptr<ICloseDelegate> delegate)
{
    if (delegate && std::find(m_closingDelegates.begin(), m_closingDelegates.end(), delegate) == m_closingDelegates.end())
        m_closingDelegates.push_back(std::move(delegate));
}

void CBaseController::AddClosedDelegate(std::shared_ptr<ICloseDelegate> delegate)
{
    if (delegate && std::find(m_closedDelegates.begin(), m_closedDelegates.end(), delegate) == m_closedDelegates.end())
        m_closedDelegates.push_back(std::move(delegate));
}

bool CBaseController::CloseBase()
{
    CQBBase* base = GetNoteDatabase();
    if (!base || !base->IsOpen())
        return false;
    CClosingScope closing(*this);
    CBlockProfiler profiler(u"CBaseController::CloseBase: executed in ", u"\n");

    IBaseSyncHooks& sync = SyncHooks();
    sync.StopAndWait();
    sync.StopThreadPool();
    sync.WaitForWriters();

    // The browser's resource thread holds a connection of its own.
    auto task = std::make_shared<CloseDatabaseConnectionBrowserTask>(*base);
    std::future<void> done = task->GetDone();
    const bool posted = AppHooks().PostBrowserResourceTask([task] { task->Execute(); });
    if (posted && done.wait_for(std::chrono::milliseconds(kBrowserTaskTimeoutMs)) != std::future_status::ready)
        qb::ProcessLogger().Error(u"[Base] The browser's resource thread did not release its database connection");

    COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Instance();
    auto runIdleCalls = [idle] {
        if (idle)
            idle->ExecuteAll();
    };
    runIdleCalls();
    for (const auto& delegate : std::exchange(m_closingDelegates, {}))
        delegate->Run(*base);
    runIdleCalls();

    const CString description = DescribeClosingDatabase();
    base->Close();
    Global::Instance().SetBaseIsOpen(false);
    sync.ResetAccountCache();
    m_accountEmail.Empty();
    runIdleCalls();
    for (const auto& delegate : std::exchange(m_closedDelegates, {}))
        delegate->Run(*base);
    sync.OnDatabaseClosed();
    AppHooks().ReleaseAccountContext();

    qb::ProcessLogger().Info(u"[Base] Closed database: %s", description.GetString());
    return true;
}
