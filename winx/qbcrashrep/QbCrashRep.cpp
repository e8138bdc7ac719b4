// The exported functions of the crash reporter.
#include "qbcrashrep/QbCrashRep.h"

#include "qbcrashrep/CrashFileName.h"
#include "qbcrashrep/CrashHandlers.h"
#include "qbcrashrep/CrashLauncher.h"
#include "qbcrashrep/CrashReportUpload.h"
#include "qbcrashrep/CrashReporterState.h"
#include "qbcrashrep/CrashSettings.h"

#include "platform/Folders.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <ucontext.h>

namespace {

// ---- On-demand writers ----------------------------------------------------

CString ToText(const char16_t* text)
{
    return text ? CString(text) : CString();
}

bool CreateFolderTree(const CString& folder)
{
    std::string path = folder.ToUtf8();
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// The writer's exit status for an on-demand run in the calling thread.
int RunOnDemand(CaptureMode mode, const CString& targetPath)
{
    CCrashSettings settings = CCrashReporterState::Instance().Snapshot();
    settings.targetPath = targetPath;
    CrashCaptureHeader header{};
    header.mode = static_cast<uint32_t>(mode);
    ucontext_t context{};
    ::getcontext(&context);
    return qbcrashrep::RunWriterAndWait(header, context, settings.Serialize());
}

// The private temporary folder, for files asked for without a crash folder.
CString GetTempFolder()
{
    return winx::GetKnownFolder(winx::KnownFolder::Temp);
}

CString DebugFolder(const CCrashSettings& settings)
{
    return AppendPathComponent(settings.crashFolder, u"Debug");
}

}  // namespace

extern "C" {

BOOL QbCrashRepInstallHandlers()
{
    CCrashReporterState::Instance().InitHostInfo();
    if (!qbcrashrep::PrepareCrashLaunch())
        return FALSE;
    qbcrashrep::InstallCrashHandlers();
    return TRUE;
}

LONG QbCrashRepExceptionFilter(PEXCEPTION_POINTERS exception)
{
    if (!exception || !exception->ExceptionRecord || !exception->ContextRecord)
        return EXCEPTION_EXECUTE_HANDLER;
    CCrashReporterState::Instance().InitHostInfo();
    if (!qbcrashrep::PrepareCrashLaunch())
        return EXCEPTION_EXECUTE_HANDLER;
    if (!qbcrashrep::EnterCrash(SIGABRT))
        return EXCEPTION_EXECUTE_HANDLER;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto& context = *reinterpret_cast<const ucontext_t*>(exception->ContextRecord);
    CrashCaptureHeader header{};
    qbcrashrep::FillCaptureFromContext(header, context);
    header.exceptionCode = record.ExceptionCode;
    header.exceptionAddress = reinterpret_cast<uint64_t>(record.ExceptionAddress);
    header.parameterCount = std::min<DWORD>(record.NumberParameters, 2);
    for (DWORD i = 0; i < header.parameterCount; ++i)
        header.parameters[i] = record.ExceptionInformation[i];
    // The process goes on until the caller ends it: the report is asked
    // about and sent before the filter returns, as on the faulting thread.
    qbcrashrep::LaunchCrashWriter(header, true);
    qbcrashrep::LeaveCrash();
    return EXCEPTION_EXECUTE_HANDLER;
}

BOOL QbCrashRepCreateDumpFile(const char16_t* name)
{
    const CCrashSettings settings = CCrashReporterState::Instance().Snapshot();
    CString path;
    if (!settings.crashFolder.IsEmpty()) {
        const CString folder = DebugFolder(settings);
        path = (name && *name) ? AppendPathComponent(folder, name)
                               : CCrashFileName::Build(folder, settings.hostFileName, settings.hostVersion)
                                     .PathWith(u".dmp");
        const int separator = path.ReverseFind(u'/');
        if (separator > 0 && !CreateFolderTree(path.Left(separator)))
            return FALSE;
    }
    return RunOnDemand(CaptureMode::Dump, path) == 0 ? TRUE : FALSE;
}

LONG QbCrashRepCreateStackFile(const char16_t* name)
{
    if (!name || !*name)
        return 0;
    const CCrashSettings settings = CCrashReporterState::Instance().Snapshot();
    const CString folder =
        settings.crashFolder.IsEmpty() ? GetTempFolder() : DebugFolder(settings);
    if (folder.IsEmpty())
        return 0;
    const CString path = AppendPathComponent(folder, name);
    const int separator = path.ReverseFind(u'/');
    if (separator > 0 && !CreateFolderTree(path.Left(separator)))
        return 0;
    // The writer ends with 0 when the walk reached the outermost frame, 1
    // when it stopped early, 2 when the file did not open.
    return RunOnDemand(CaptureMode::StackFile, path) == 0 ? 1 : 0;
}

void QbCrashRepSetInfo(DWORD key, const char16_t* text)
{
    CCrashReporterState& state = CCrashReporterState::Instance();
    state.Info().Set(key, ToText(text));
    state.Publish();
}

void QbCrashRepClearInfo()
{
    CCrashReporterState& state = CCrashReporterState::Instance();
    state.Info().Clear();
    state.Publish();
}

LONG QbCrashRepSetOptions(const char16_t* crashFolder, LONG options)
{
    CCrashReporterState::Instance().Update([&](CCrashSettings& settings) {
        if (crashFolder && *crashFolder)
            settings.crashFolder = crashFolder;
        settings.options = options;
    });
    return options;
}

LONG QbCrashRepSubmitReport(const char16_t* dumpPath, const char16_t* textPath)
{
    const CCrashSettings settings = CCrashReporterState::Instance().Snapshot();
    return BuildAndSendReport(ToText(dumpPath), ToText(textPath), true, settings);
}

void QbCrashRepSetDeviceId(const char16_t* deviceId)
{
    CCrashReporterState::Instance().Update([&](CCrashSettings& settings) { settings.deviceId = ToText(deviceId); });
}

void QbCrashSvnRevision(const char16_t* revision)
{
    CCrashReporterState::Instance().Update([&](CCrashSettings& settings) { settings.revision = ToText(revision); });
}

}  // extern "C"
