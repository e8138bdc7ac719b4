// The exported functions, the library's process-wide settings and the crash
// handlers that turn a fatal signal or std::terminate into a report.
#include "qbcrashrep/QbCrashRep.h"

#include "qbcrashrep/CrashFileName.h"
#include "qbcrashrep/CrashInfoMap.h"
#include "qbcrashrep/CrashLauncher.h"
#include "qbcrashrep/CrashReportUpload.h"
#include "qbcrashrep/CrashSettings.h"
#include "qbcrashrep/ExceptionCodes.h"
#include "qbcrashrep/HostInfo.h"

#include "platform/Folders.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ctime>
#include <ucontext.h>
#include <unistd.h>

namespace {

// The settings that shape the next report. The developer information has
// its own lock (CCrashInfoMap); the rest are plain values set from any
// thread, guarded here so that each change is published whole.
class CCrashReporterState {
public:
    static CCrashReporterState& Instance()
    {
        static CCrashReporterState state;
        return state;
    }

    // Reads the program's and the system's names once.
    void InitHostInfo()
    {
        std::lock_guard lock(m_lock);
        if (m_hostKnown)
            return;
        const HostNames host = ::InitHostInfo();
        const OsNames os = DetectOsNames();
        m_settings.hostFileName = host.fileName;
        m_settings.hostVersion = host.version;
        m_settings.hostTitle = host.title;
        m_settings.osName = os.name;
        m_settings.osDescription = os.description;
        m_hostKnown = true;
        PublishLocked();
    }

    template <class Change>
    void Update(Change change)
    {
        std::lock_guard lock(m_lock);
        change(m_settings);
        PublishLocked();
    }

    CCrashInfoMap& Info() { return m_info; }

    CCrashSettings Snapshot()
    {
        InitHostInfo();
        std::lock_guard lock(m_lock);
        CCrashSettings settings = m_settings;
        settings.info = m_info.Entries();
        return settings;
    }

    void Publish()
    {
        std::lock_guard lock(m_lock);
        PublishLocked();
    }

private:
    void PublishLocked()
    {
        CCrashSettings settings = m_settings;
        settings.info = m_info.Entries();
        qbcrashrep::PublishSettings(settings.Serialize());
    }

    std::recursive_mutex m_lock;
    CCrashSettings m_settings;
    CCrashInfoMap m_info;
    bool m_hostKnown = false;
};

// ---- Crash handlers -------------------------------------------------------

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kAlternateStackSize = 64 * 1024;

struct sigaction g_previousActions[NSIG];
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<pid_t> g_crashingThread{0};
std::once_flag g_installed;

void ResetToDefault(int signal)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The writer could not be started: whoever handled the signal before us
// takes it, else the system's default action.
void ChainToPrevious(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previousActions[signal];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    ResetToDefault(signal);
    ::raise(signal);
}

// One report at a time: a thread that crashes while another thread's
// report is being written waits its turn (the first crash usually ends the
// process meanwhile). A crash inside the handling itself falls back to the
// default action. Async-signal-safe.
bool EnterCrash(int signal)
{
    const pid_t self = ::gettid();
    for (;;) {
        pid_t expected = 0;
        if (g_crashingThread.compare_exchange_strong(expected, self))
            return true;
        if (expected == self) {
            ResetToDefault(signal);
            return false;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void LeaveCrash()
{
    g_crashingThread = 0;
}

void OnCrashSignal(int signal, siginfo_t* info, void* context)
{
    if (!EnterCrash(signal))
        return;
    const auto& machine = static_cast<ucontext_t*>(context)->uc_mcontext;
    const SignalException exception =
        ExceptionFromSignal(signal, *info, static_cast<ULONG_PTR>(machine.gregs[REG_RSP]),
                            static_cast<ULONG_PTR>(machine.gregs[REG_ERR]));
    CrashCaptureHeader header{};
    qbcrashrep::FillCaptureFromContext(header, *static_cast<ucontext_t*>(context));
    header.signal = static_cast<uint32_t>(signal);
    header.signalCode = info->si_code;
    header.exceptionCode = exception.code;
    header.exceptionAddress = static_cast<uint64_t>(machine.gregs[REG_RIP]);
    header.parameterCount = exception.parameterCount;
    header.parameters[0] = exception.parameters[0];
    header.parameters[1] = exception.parameters[1];
    if (qbcrashrep::LaunchCrashWriter(header))
        ::_exit(255);
    LeaveCrash();
    ChainToPrevious(signal, info, context);
}

[[noreturn]] void OnTerminate()
{
    if (EnterCrash(SIGABRT)) {
        ucontext_t context{};
        ::getcontext(&context);
        CrashCaptureHeader header{};
        qbcrashrep::FillCaptureFromContext(header, context);
        header.exceptionCode = std::current_exception() ? kExceptionCpp : kExceptionFatalAppExit;
        header.exceptionAddress = static_cast<uint64_t>(context.uc_mcontext.gregs[REG_RIP]);
        if (qbcrashrep::LaunchCrashWriter(header))
            ::_exit(255);
        LeaveCrash();
    }
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void SetAlternateStackForThisThread()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    void* memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0)
        ::munmap(memory, kAlternateStackSize);
}

void InstallHandlers()
{
    for (int signal : kCrashSignals) {
        struct sigaction action{};
        action.sa_sigaction = &OnCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &g_previousActions[signal]);
    }
    g_previousTerminate = std::set_terminate(&OnTerminate);
}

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
    const bool ready = qbcrashrep::PrepareCrashLaunch();
    SetAlternateStackForThisThread();
    if (ready)
        std::call_once(g_installed, &InstallHandlers);
    return ready ? TRUE : FALSE;
}

LONG QbCrashRepExceptionFilter(PEXCEPTION_POINTERS exception)
{
    if (!exception || !exception->ExceptionRecord || !exception->ContextRecord)
        return EXCEPTION_EXECUTE_HANDLER;
    CCrashReporterState::Instance().InitHostInfo();
    if (!qbcrashrep::PrepareCrashLaunch())
        return EXCEPTION_EXECUTE_HANDLER;
    if (!EnterCrash(SIGABRT))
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
    LeaveCrash();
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
