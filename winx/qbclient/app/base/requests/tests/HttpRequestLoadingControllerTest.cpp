#include "qbclient/app/base/requests/HttpRequestLoadingController.h"

#include "platform/Network.h"
#include "platform/Thread.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

CHttpRequestLoadingController& Controller()
{
    return *CSingletonT<CHttpRequestLoadingController>::Instance();
}

// A listener that runs a test's action when the pop-up asks it to start.
class CScriptedListener : public ILoadingViewNotificationListener {
public:
    explicit CScriptedListener(std::function<void()> action) : m_action(std::move(action)) {}
    void OnLoadingViewStart(const CString& startArgument) override
    {
        startArguments.push_back(startArgument);
        if (m_action)
            m_action();
    }
    std::vector<CString> startArguments;

private:
    std::function<void()> m_action;
};

class CRecordingDialogs : public IDialogService {
public:
    CString ShowMessageBox(const MessageBoxRequest& request) override
    {
        asked.push_back(request.name);
        return request.defaultButton;
    }
    std::vector<CString> asked;
};

// What the pop-up showed when it was looked at.
struct ShownState {
    bool showingResult = false;
    bool success = false;
    bool hidden = false;
    CString failureText;
};

ShownState LookAt(IHttpRequestLoadingView* view)
{
    ShownState state;
    if (auto* popup = dynamic_cast<CHttpRequestLoadingView*>(view)) {
        state.showingResult = popup->IsShowingResult();
        state.success = popup->IsSuccess();
        state.hidden = popup->IsHidden();
        state.failureText = popup->GetFailureText();
    }
    return state;
}

class HttpRequestLoadingControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetConnectedStateOverride(true);
        Controller().SetTimeout(CHttpRequestLoadingController::kDefaultTimeoutMs);
        Controller().SetViewServices({[](const CString& key) {
                                          return key == CString(u"Convert_Failed") ? CString(u"Could not convert.")
                                                                                   : CString();
                                      },
                                      nullptr});
    }
    void TearDown() override
    {
        Controller().Reset(nullptr);
        winx::SetConnectedStateOverride(std::nullopt);
    }
};

}  // namespace

TEST_F(HttpRequestLoadingControllerTest, ASuccessFromTheWorkerClosesAtOnce)
{
    // The listener's worker reports through an idle-time call, which the
    // pop-up's loop runs while it is up.
    std::thread worker;
    CScriptedListener listener([&] {
        worker = std::thread([] { QueueOnIdle([] { Controller().ShowResult(true, CString()); }); });
    });
    ASSERT_TRUE(Controller().SetRequest(&listener, u"ConvertToRte"));
    EXPECT_EQ(Controller().GetRequestName(), CString(u"ConvertToRte"));

    EXPECT_TRUE(Controller().RunModal(u"Converting...", u"note-42", false));
    worker.join();
    ASSERT_EQ(listener.startArguments.size(), 1u);
    EXPECT_EQ(listener.startArguments[0], CString(u"note-42"));
    EXPECT_EQ(Controller().GetView(), nullptr);  // the pop-up is gone

    Controller().Reset(&listener);
    EXPECT_TRUE(Controller().GetRequestName().IsEmpty());
    Controller().ShowResult(true, CString());  // no pop-up: nothing happens
}

TEST_F(HttpRequestLoadingControllerTest, AFailureShowsItsTranslatedTextThenCloses)
{
    ShownState shown;
    CScriptedListener listener([&] {
        Controller().ShowResult(false, u"Convert_Failed", 10);
        shown = LookAt(Controller().GetView());
    });
    Controller().SetRequest(&listener, u"ConvertToRte");
    EXPECT_FALSE(Controller().RunModal(u"Converting...", CString(), false));
    EXPECT_TRUE(shown.showingResult);
    EXPECT_FALSE(shown.success);
    EXPECT_FALSE(shown.hidden);
    EXPECT_EQ(shown.failureText, CString(u"Could not convert."));

    // A text that is no key is shown as it is.
    CScriptedListener plain([&] {
        Controller().ShowResult(false, u"The note is locked.", 10);
        shown = LookAt(Controller().GetView());
    });
    Controller().SetRequest(&plain, u"ConvertToRte");
    EXPECT_FALSE(Controller().RunModal(u"Converting...", CString(), false));
    EXPECT_EQ(shown.failureText, CString(u"The note is locked."));
}

TEST_F(HttpRequestLoadingControllerTest, ALateSuccessAfterTheTimeoutStillCounts)
{
    // The result comes 100 ms after the start, the time-out fires after 20:
    // the pop-up would close as cancelled two seconds later, but the
    // success replaces that close.
    CScriptedListener listener([] {
        SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            Controller().ShowResult(true, CString());
        });
    });
    Controller().SetRequest(&listener, u"RevertNote");
    Controller().SetTimeout(20);
    EXPECT_TRUE(Controller().RunModal(u"Reverting...", CString(), false));
    // Reset keeps the time-out.
    Controller().Reset(&listener);
    EXPECT_EQ(Controller().GetTimeout(), 20);
}

TEST_F(HttpRequestLoadingControllerTest, NoListenerOrNoConnectionMeansNoRequest)
{
    Controller().SetRequest(nullptr, u"Nothing");
    EXPECT_FALSE(Controller().RunModal(u"Loading", CString(), false));

    CRecordingDialogs dialogs;
    SetDialogService(&dialogs);
    winx::SetConnectedStateOverride(false);
    CScriptedListener listener(nullptr);
    Controller().SetRequest(&listener, u"Share");
    EXPECT_FALSE(Controller().RunModal(u"Loading", CString(), false));
    SetDialogService(nullptr);
    EXPECT_TRUE(listener.startArguments.empty());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], CString(u"CantConnectToQuillbox"));
}
