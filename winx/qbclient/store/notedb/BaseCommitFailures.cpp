// CBaseController: what the user hears of a failed commit. The committing
// thread only logs and queues; the reports run later on the user-interface
// thread, one at a time, from the idle handler's queue.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/LimitsValidator.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace {

// At most one read-only report in the life of the process.
std::atomic<bool> g_readOnlyReported{false};

constexpr UINT kLimitKindNoteSize = 16;
constexpr UINT kLimitKindResources = 14;
constexpr UINT kLimitKindNoteCount = 12;
constexpr UINT kResultTooLong = 3;
constexpr UINT kResultTooMany = 4;

class DatabaseReadOnlyReport final : public COnIdleDPC {
public:
    explicit DatabaseReadOnlyReport(CString path) : COnIdleDPC(u"DatabaseReadOnlyReport"), m_path(std::move(path)) {}
    void Execute() override
    {
        if (CBaseController* controller = CBaseController::Instance())
            controller->ReportBaseReadOnly(m_path);
    }

private:
    CString m_path;
};

class LimitCheckErrorReport final : public COnIdleDPC {
public:
    LimitCheckErrorReport(UINT callerValue, UINT limitCode, CString errorText)
        : COnIdleDPC(u"LimitCheckErrorReport"),
          m_callerValue(callerValue),
          m_limitCode(limitCode),
          m_errorText(std::move(errorText))
    {
    }
    void Execute() override
    {
        CBaseController* controller = CBaseController::Instance();
        CBase* database = controller ? controller->GetDatabase() : nullptr;
        if (!database || !database->IsOpen() || (database->GetState() & BASE_STATE_CLOSING) != 0)
            return;
        controller->ReportLimitCheckError(m_callerValue, m_limitCode, m_errorText);
    }

private:
    UINT m_callerValue;
    UINT m_limitCode;
    CString m_errorText;
};

CString ShowBox(const char16_t* name, std::vector<std::pair<CString, CString>> parameters,
                std::vector<CString> buttons)
{
    MessageBoxRequest request;
    request.name = name;
    request.parameters = std::move(parameters);
    request.defaultButton = buttons.back();
    request.buttons = std::move(buttons);
    return GetDialogService().ShowMessageBox(request);
}

}  // namespace

void CBaseController::OnCommitFailed(CTran* transaction, DWORD failCode, DWORD_PTR callerValue)
{
    const CString errorText = transaction->GetErrorText();
    const CString lastError = CBaseLastError::GetErrorText();
    {
        CString line;
        line.Format(u"CBaseController::OnCommitFailed: %08x failCode=%08x %s errorInfo: \"%s\"", qb::AddressText(this),
                    failCode, lastError.GetString(), errorText.GetString());
        SyncHooks().LogDebug(line);
    }
    if (errorText.IsEmpty())
        qb::ProcessLogger().Error(u"[Base] Commit failed: code=%08x, %s", failCode, lastError.GetString());
    else
        qb::ProcessLogger().Error(u"[Base] Commit failed: code=%08x, %s, error: \"%s\"", failCode,
                                  lastError.GetString(), errorText.GetString());

    CBase* store = transaction->GetStore();
    if (store && (store->GetState() & BASE_STATE_READONLY) != 0) {
        QueueOnIdle(new DatabaseReadOnlyReport(store->GetDatabasePath()));
        return;
    }
    if (!m_limitReportShown.load() && CBaseLastError::GetError() == BaseError::TRAN_LIMIT_CHECK_FAILED)
        QueueOnIdle(new LimitCheckErrorReport(static_cast<UINT>(callerValue), transaction->GetLimitFailureCode(),
                                              errorText));
}

void CBaseController::ReportBaseReadOnly(const CString& path)
{
    if (g_readOnlyReported.exchange(true))
        return;
    CString line;
    line.Format(u"CBaseController::ReportBaseReadOnly: \"%s\"", path.GetString());
    SyncHooks().LogDebug(line);
    ShowBox(u"DatabaseReadOnly", {{u"FileName", path}}, {u"OK"});
    CloseBase();
}

void CBaseController::ReportLimitCheckError(UINT callerValue, UINT limitCode, const CString& errorText)
{
    if (limitCode == 0)
        return;
    const bool previous = m_limitReportShown.exchange(true);
    const UINT kind = limitCode >> 16;
    const UINT result = limitCode & 0xFFFF;
    if (result == 0) {
        // Nothing to tell.
    } else if (kind == kLimitKindNoteSize && result == kResultTooLong) {
        AppHooks().ShowNoteSizeAlert(callerValue);
    } else if (kind == kLimitKindResources && result == kResultTooLong) {
        AppHooks().ShowResourceSizeAlert(callerValue);
    } else if (kind == kLimitKindNoteCount && result == kResultTooMany) {
        ShowBox(u"CreateNoteFailedReachedMaxCount", {}, {u"OK"});
    } else {
        CString error = errorText;
        if (error.IsEmpty())
            error.Format(u"%u (%s)", kind, CLimitsValidator::GetResultText(static_cast<int>(result)).GetString());
        ShowBox(u"DatabaseLimitError", {{u"Error", error}}, {u"Close"});
    }
    m_limitReportShown.store(previous);
}
