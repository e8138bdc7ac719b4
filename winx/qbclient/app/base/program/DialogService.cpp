#include "qbclient/app/base/program/DialogService.h"

#include "qbclient/core/files/Paths.h"

#include <atomic>

namespace {

class CHeadlessDialogService : public IDialogService {
public:
    CString ShowMessageBox(const MessageBoxRequest& request) override { return request.defaultButton; }
};

CHeadlessDialogService g_headless;
std::atomic<IDialogService*> g_service{nullptr};

}  // namespace

IDialogService& GetDialogService()
{
    IDialogService* service = g_service.load(std::memory_order_acquire);
    return service ? *service : g_headless;
}

IDialogService* SetDialogService(IDialogService* service)
{
    return g_service.exchange(service, std::memory_order_acq_rel);
}

bool ConfirmFileReplace(const CString& path)
{
    if (!FileExists(path, true))
        return true;
    MessageBoxRequest request;
    request.name = u"ConfirmExistingFileReplace";
    request.parameters.emplace_back(u"FileName", path);
    request.buttons = {u"Replace", u"Cancel"};
    request.defaultButton = u"Cancel";
    return GetDialogService().ShowMessageBox(request) == u"Replace";
}
