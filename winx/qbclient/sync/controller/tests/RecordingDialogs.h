#pragma once
// A dialog service for the sync controller's tests: records each message
// box as "<key> <name>=<value> …" and answers with a scripted button, or
// the default one.

#include "qbclient/app/base/program/DialogService.h"

#include <vector>

namespace synccontrollertest {

class CRecordingDialogs : public IDialogService {
public:
    CRecordingDialogs() : m_previous(SetDialogService(this)) {}
    ~CRecordingDialogs() override { SetDialogService(m_previous); }
    CRecordingDialogs(const CRecordingDialogs&) = delete;
    CRecordingDialogs& operator=(const CRecordingDialogs&) = delete;

    CString ShowMessageBox(const MessageBoxRequest& request) override
    {
        CString line = request.name;
        for (const auto& parameter : request.parameters)
            line += u" " + parameter.first + u"=" + parameter.second;
        shown.push_back(line);
        return answer.IsEmpty() ? request.defaultButton : answer;
    }

    std::vector<CString> shown;
    CString answer;

private:
    IDialogService* m_previous;
};

}  // namespace synccontrollertest
