#include "qbscript/ScriptStartup.h"

#include "qbscript/QBScriptCmd.h"
#include "qbscript/ScriptCommands.h"

#include "qbclient/api/values/TokenProtection.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/markup/pdf/PDFFilter.h"
#include "qbclient/store/notedb/BaseChangeReporter.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/search/NoteTextBuilder.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/account/AuthTokenProvider.h"

#include "platform/Console.h"

#include <atomic>
#include <memory>

namespace {

// The command the console control handler reaches; set only while it runs.
std::atomic<CQBScriptCmd*> g_currentCommand{nullptr};

BOOL OnConsoleControl(DWORD)
{
    CQBScriptCmd* command = g_currentCommand.load();
    return command && command->OnConsoleCtrl() ? TRUE : FALSE;
}

// What the tool's writes need of the layers below: the change reports of
// the database go to a running main program, the words of PDF resources
// reach the full-text index, and the account's token is protected with the
// program's key material.
class CScriptStartup {
public:
    CScriptStartup()
    {
        InitProgramStatics();
        if (CBaseController* controller = CBaseController::Instance())
            controller->SetChangeReporter(&m_changeReporter);
        RegisterPdfTextFilter();
        qbsync::SetTokenKeyMaterial(qbsync::GetTokenKeyMaterial());
        qbsync::CAuthTokenProvider::Register();
        // The user's choice of what the index leaves out holds for notes the
        // tool writes too.
        Global& global = Global::Instance();
        global.Load();
        const UINT exclusions = static_cast<DWORD>(global.SearchExclusionMask);
        SetTextExtractionFlags(exclusions, 0x7 & ~exclusions);
    }
    ~CScriptStartup()
    {
        if (CBaseController* controller = CBaseController::Instance())
            controller->SetChangeReporter(nullptr);
        TermProgramStatics();
    }
    CScriptStartup(const CScriptStartup&) = delete;
    CScriptStartup& operator=(const CScriptStartup&) = delete;

private:
    CBaseChangeReporter m_changeReporter;
};

}  // namespace

int RunQBScript(int argc, char** argv)
{
    qbsync::SyncLogDebug(u"\nDEBUGGING BUILD\n");
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    CScriptStartup startup;
    CQBScriptError errors;
    if (argc <= 1) {
        PrintScriptBanner();
        PrintGeneralUsage();
        return 1;
    }
    std::vector<CString> given;
    for (int i = 0; i < argc; ++i)
        given.emplace_back(std::string_view(argv[i]));
    std::vector<CString> expanded;
    if (!ExpandResponseFiles(given, &errors, expanded))
        return 1;
    ScriptArguments arguments(std::move(expanded), &errors);
    std::unique_ptr<CQBScriptCmd> command = CreateScriptCommand(arguments, &errors);
    if (!command)
        return 1;
    g_currentCommand.store(command.get());
    const bool succeeded = command->Execute();
    g_currentCommand.store(nullptr);
    command.reset();
    return succeeded ? 0 : 1;
}
