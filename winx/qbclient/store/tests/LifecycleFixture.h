#pragma once
// What the tests of the note database's lifecycle share: message boxes
// answered from a script and written down, the application's hooks written
// down, the log kept, and the controller left with no database open.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/DialogService.h"

#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lifecycletest {

// Answers each box by its name from the script, else with its default
// button, and keeps every request.
class CScriptedDialogs final : public IDialogService {
public:
    CScriptedDialogs() { m_previous = SetDialogService(this); }
    ~CScriptedDialogs() override { SetDialogService(m_previous); }
    CScriptedDialogs(const CScriptedDialogs&) = delete;
    CScriptedDialogs& operator=(const CScriptedDialogs&) = delete;

    CString ShowMessageBox(const MessageBoxRequest& request) override
    {
        asked.push_back(request);
        if (whileShown)
            whileShown(request);
        const auto answer = answers.find(request.name.ToUtf8());
        return answer != answers.end() ? CString(answer->second.c_str()) : request.defaultButton;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const MessageBoxRequest& request : asked)
            names.push_back(request.name.ToUtf8());
        return names;
    }
    // The named value of the last box of that name; empty when none.
    std::string Parameter(const std::string& box, const std::string& name) const
    {
        for (auto request = asked.rbegin(); request != asked.rend(); ++request) {
            if (request->name.ToUtf8() != box)
                continue;
            for (const auto& [key, value] : request->parameters)
                if (key.ToUtf8() == name)
                    return value.ToUtf8();
        }
        return {};
    }

    std::map<std::string, std::u16string> answers;
    // Runs while a box is on screen.
    std::function<void(const MessageBoxRequest&)> whileShown;
    std::vector<MessageBoxRequest> asked;

private:
    IDialogService* m_previous = nullptr;
};

// Writes down what the controller asks of the application.
class CRecordingAppHooks final : public IBaseAppHooks {
public:
    void QueueAnalyticsEvent(const char16_t* category, const char16_t* action, const char16_t* label,
                             LONGLONG value) override
    {
        events.push_back(CString(category).ToUtf8() + "/" + CString(action).ToUtf8() + "/" +
                         CString(label).ToUtf8() + "/" + std::to_string(value));
    }
    void ShowNoteSizeAlert(UINT uid) override { calls.push_back("NoteSizeAlert:" + std::to_string(uid)); }
    void ShowResourceSizeAlert(UINT uid) override { calls.push_back("ResourceSizeAlert:" + std::to_string(uid)); }
    void StartProgress(HWND, const CString& text, DWORD delay) override
    {
        calls.push_back("StartProgress:" + text.ToUtf8() + ":" + std::to_string(delay));
    }
    void SetProgressText(const CString& text) override { calls.push_back("ProgressText:" + text.ToUtf8()); }
    void StopProgress() override { calls.push_back("StopProgress"); }
    void CloseClipper() override { calls.push_back("CloseClipper"); }
    void StartClipper() override { calls.push_back("StartClipper"); }

    std::vector<std::string> events;
    std::vector<std::string> calls;
};

class CLifecycleTest : public ::testing::Test {
protected:
    CLifecycleTest() : controller(*CBaseController::Instance()) { controller.SetAppHooks(&hooks); }
    ~CLifecycleTest() override
    {
        controller.CloseBase();
        controller.SetAppHooks(nullptr);
        Context::SetAppDataFolder(Context::GetDefaultAppDataFolder());
    }

    CQBBase& Base() { return *controller.GetNoteDatabase(); }
    UINT LocalFlags() { return Base().GetBaseLocalFlags(); }

    coralink::testing::CRecordingLogger log;
    CScriptedDialogs dialogs;
    CRecordingAppHooks hooks;
    CBaseController& controller;
};

}  // namespace lifecycletest
