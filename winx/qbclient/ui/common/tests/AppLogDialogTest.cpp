// The application log viewer on the null display: what it shows at opening
// (the log file, or nothing with filters), the live lines other threads
// write, the copy and save commands with their warning, the file choice and
// the replace question, and where it opens again in the same run.

#include "qbclient/ui/common/AppLogDialog.h"

#include "qbclient/ui/common/ClipboardGuard.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/app/base/logging/AppLog.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/buffers/Buffer.h"

#include "platform/Controls.h"
#include "platform/Display.h"
#include "platform/GdiDc.h"
#include "platform/GdiText.h"

#include "testing/TempHome.h"
#include "testing/TestWindow.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using coralink::testing::PumpMessages;
using coralink::testing::TestHome;

class CScriptedDialogs : public IDialogService {
public:
    CScriptedDialogs() { m_previous = SetDialogService(this); }
    ~CScriptedDialogs() override { SetDialogService(m_previous); }

    CString ShowMessageBox(const MessageBoxRequest& request) override
    {
        asked.push_back(request.name);
        return request.name == u"ConfirmExistingFileReplace" ? replaceAnswer : request.defaultButton;
    }
    bool ChooseSaveFile(const SaveFileRequest& request, CString& path) override
    {
        offered = request;
        if (chosenPath.IsEmpty())
            return false;
        path = chosenPath;
        return true;
    }

    std::vector<CString> asked;
    SaveFileRequest offered;
    CString chosenPath;
    CString replaceAnswer = u"Cancel";

private:
    IDialogService* m_previous = nullptr;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::u16string ReadClipboardText()
{
    CClipboardSnapshot snapshot;
    EXPECT_TRUE(snapshot.Save(nullptr, false));
    CBuffer data;
    if (!snapshot.Buffers().FindCopy(CF_UNICODETEXT, data) || data.GetSize() < 2)
        return u"<none>";
    return std::u16string(reinterpret_cast<const char16_t*>(data.GetData()), data.GetSize() / 2 - 1);
}

class AppLogDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Log().GetFile().IsOpen() || Log().Open());
        std::filesystem::remove(FilterFile());
    }
    void TearDown() override
    {
        std::filesystem::remove(FilterFile());
        DisplayScalePercent = m_savedScale;
    }

    static CAppLog& Log() { return Global::Instance().GetLog(); }
    static std::string FilterFile() { return Context::GetDatabasesFolder().ToUtf8() + "/.applogfilter"; }
    // Writes a line to the log from another thread, as workers do.
    static void LogFromWorker(const char16_t* text)
    {
        std::thread([text] { Log().Write(LOG_LEVEL_INFO, text); }).join();
    }
    static bool Shows(CAppLogDlg& dialog, const char16_t* text)
    {
        return dialog.GetTextView().GetText().Find(text) >= 0;
    }
    // Runs the window's thread until the line is shown (the flush timer
    // fires after the timers' minimum period).
    static bool ShowsSoon(CAppLogDlg& dialog, const char16_t* text)
    {
        return coralink::testing::WaitUntil([&] {
            PumpMessages();
            return Shows(dialog, text);
        });
    }

    CScriptedDialogs dialogs;
    INT m_savedScale = DisplayScalePercent.load();
};

TEST_F(AppLogDialogTest, OpensWithTheLogFileAndFollowsLinesFromOtherThreads)
{
    Log().Write(LOG_LEVEL_INFO, u"written before the viewer opened");
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    wchar_t caption[32]{};
    GetWindowTextW(dialog.m_hWnd, reinterpret_cast<LPWSTR>(caption), 32);
    EXPECT_EQ(CString(reinterpret_cast<const char16_t*>(caption)), u"Activity Log");
    EXPECT_TRUE(Shows(dialog, u"written before the viewer opened"));
    const int linesAtOpening = dialog.GetTextView().GetLineCount();
    EXPECT_EQ(dialog.GetLineCountText(), FormatAppLogLineCount(u"{0} log entries", linesAtOpening));

    LogFromWorker(u"a worker's line");
    EXPECT_FALSE(Shows(dialog, u"a worker's line"));  // it waits for the window's thread
    EXPECT_TRUE(ShowsSoon(dialog, u"a worker's line"));
    EXPECT_EQ(dialog.GetTextView().GetLineCount(), linesAtOpening + 1);
    EXPECT_EQ(dialog.GetLineCountText(), FormatAppLogLineCount(u"{0} log entries", linesAtOpening + 1));

    // Escape in the text view closes the viewer; it listens no more.
    SendMessageW(dialog.GetTextView().m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    LogFromWorker(u"after closing");
    PumpMessages();
    EXPECT_FALSE(Shows(dialog, u"after closing"));
}

TEST_F(AppLogDialogTest, FiltersShowOnlyMatchingLiveLinesAndSkipTheFile)
{
    std::ofstream(FilterFile(), std::ios::binary) << "Sync\n[\n";
    Log().Write(LOG_LEVEL_INFO, u"Sync before opening");
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    EXPECT_TRUE(dialog.GetTextView().GetText().IsEmpty());

    LogFromWorker(u"Something else");
    LogFromWorker(u"Sync started");
    EXPECT_TRUE(ShowsSoon(dialog, u"Sync started"));
    EXPECT_FALSE(Shows(dialog, u"Something else"));
    EXPECT_FALSE(Shows(dialog, u"Sync before opening"));
}

TEST_F(AppLogDialogTest, CopyWarnsThenTakesTheSelectionOrTheLastFortyLines)
{
    std::ofstream(FilterFile(), std::ios::binary) << "^never$\n";  // start empty
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    CAppLogText& view = dialog.GetTextView();
    CString text;
    for (int line = 0; line < 99; ++line)
        text.AppendFormat(u"line %d\r\n", line);
    text += u"line 99";
    view.AppendText(text);
    ASSERT_EQ(view.GetLineCount(), 100);
    view.SetSelection(5, 5);

    SendMessageW(dialog.m_hWnd, WM_COMMAND, IDC_APPLOG_COPY, 0);
    EXPECT_EQ(dialogs.asked, std::vector<CString>{u"ActivityLogWarning"});
    const std::u16string copied = ReadClipboardText();
    const size_t body = copied.find(u"line 60\r\n");
    ASSERT_NE(body, std::u16string::npos);
    EXPECT_EQ(copied.rfind(u"Quillbox for Windows ", 0), 0u);
    EXPECT_EQ(copied.substr(body), text.Mid(view.GetLineStart(60)).GetString());
    EXPECT_EQ(copied.find(u"line 59\r\n"), std::u16string::npos);
    LONG start = 0, end = 0;
    view.GetSelection(start, end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 5);

    view.SetSelection(0, 6);
    SendMessageW(dialog.m_hWnd, WM_COMMAND, IDC_APPLOG_COPY, 0);
    const std::u16string selected = ReadClipboardText();
    EXPECT_EQ(selected.substr(selected.size() - 6), u"line 0");
    EXPECT_EQ(selected.find(u"line 1"), std::u16string::npos);
}

TEST_F(AppLogDialogTest, SaveAsWritesTheHeaderAndTheTextAndAsksBeforeReplacing)
{
    std::ofstream(FilterFile(), std::ios::binary) << "^never$\n";
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.GetTextView().AppendText(u"first\r\nzweite \u00e9\r\n");

    // Cancelled: nothing written.
    EXPECT_FALSE(dialog.SaveAs());
    EXPECT_EQ(dialogs.offered.filter, u"Coralink log (*.log)\n*.log\n");
    EXPECT_EQ(dialogs.offered.defaultExtension, u"log");
    EXPECT_EQ(dialogs.offered.defaultName.Left(9), u"Coralink_");
    EXPECT_EQ(dialogs.offered.defaultName.Right(4), u".log");

    const std::string path = TestHome() + "/saved.log";
    dialogs.chosenPath = CString(path.c_str());
    SendMessageW(dialog.GetTextView().m_hWnd, WM_KEYDOWN, VK_RETURN, 0);  // the default button
    EXPECT_EQ(dialogs.asked, std::vector<CString>{u"ActivityLogWarning"});
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved.rfind("Quillbox for Windows ", 0), 0u);
    const size_t second = saved.find("---\r\n", saved.find("---\r\n") + 5);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(saved.substr(second + 5), "first\r\nzweite \xc3\xa9\r\n");

    // An existing file stays as it was unless the answer is "Replace".
    dialog.GetTextView().AppendText(u"more");
    EXPECT_FALSE(dialog.SaveAs());
    EXPECT_EQ(dialogs.asked.back(), u"ConfirmExistingFileReplace");
    EXPECT_EQ(ReadFile(path), saved);
    dialogs.replaceAnswer = u"Replace";
    EXPECT_TRUE(dialog.SaveAs());
    EXPECT_EQ(ReadFile(path).substr(ReadFile(path).size() - 4), "more");
}

TEST_F(AppLogDialogTest, TheFirstOpeningIsCentredAtTheScaledSizeAndLaterOnesReturnWhereItWas)
{
    // The record lives for the process (each test runs in its own): only a
    // fresh one shows the default.
    {
        DisplayScalePercent = 150;
        CAppLogDlg dialog;
        ASSERT_TRUE(dialog.Open());
        RECT placed{};
        GetWindowRect(dialog.m_hWnd, &placed);
        EXPECT_EQ(placed.right - placed.left, 600);
        EXPECT_EQ(placed.bottom - placed.top, 600);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&placed, MONITOR_DEFAULTTOPRIMARY), &monitor));
        EXPECT_EQ(placed.left - monitor.rcWork.left, monitor.rcWork.right - placed.right);
        EXPECT_EQ(placed.top - monitor.rcWork.top, monitor.rcWork.bottom - placed.bottom);
        MoveWindow(dialog.m_hWnd, 30, 40, 500, 450, TRUE);
        dialog.Close();
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    RECT placed{};
    GetWindowRect(dialog.m_hWnd, &placed);
    EXPECT_EQ(placed.left, 30);
    EXPECT_EQ(placed.top, 40);
    EXPECT_EQ(placed.right, 530);
    EXPECT_EQ(placed.bottom, 490);
}

TEST_F(AppLogDialogTest, WithATaskBarAtTheLeftAMaximisedViewerReturnsRestoredWhereItWas)
{
    winx::NullDisplay().SetMonitors({{RECT{0, 0, 1280, 1024}, RECT{60, 0, 1280, 1024}}});
    {
        CAppLogDlg dialog;
        ASSERT_TRUE(dialog.Open());
        MoveWindow(dialog.m_hWnd, 100, 40, 500, 450, TRUE);
        ShowWindow(dialog.m_hWnd, SW_MAXIMIZE);
        dialog.Close();
    }
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    RECT placed{};
    GetWindowRect(dialog.m_hWnd, &placed);
    EXPECT_EQ(placed.left, 100);
    EXPECT_EQ(placed.top, 40);
    EXPECT_EQ(placed.right, 600);
    EXPECT_EQ(placed.bottom, 490);
    EXPECT_FALSE(GetWindowLongPtrW(dialog.m_hWnd, GWL_STYLE) & WS_MAXIMIZE);
    dialog.Close();
    winx::NullDisplay().SetMonitors({});
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetAncestor(child, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LONG Width(const RECT& r)
{
    return r.right - r.left;
}

TEST_F(AppLogDialogTest, TheButtonsSitAtTheRightAsWideAsTheirCaptionsAndFollowTheWindowsSize)
{
    DisplayScalePercent = 100;
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    const HWND save = GetDlgItem(dialog.m_hWnd, IDC_APPLOG_SAVEAS);
    const HWND copy = GetDlgItem(dialog.m_hWnd, IDC_APPLOG_COPY);
    const HWND label = GetDlgItem(dialog.m_hWnd, IDC_APPLOG_LINECOUNT);
    ASSERT_TRUE(save && copy && label);
    EXPECT_EQ(GetDlgItem(dialog.m_hWnd, IDC_APPLOG_TEXT), dialog.GetTextView().m_hWnd);
    char16_t caption[64] = {};
    GetWindowTextW(save, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"&Save As...");
    GetWindowTextW(copy, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"&Copy to Clipboard");
    EXPECT_EQ(SendMessageW(save, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);

    RECT client{};
    GetClientRect(dialog.m_hWnd, &client);
    const RECT copyRect = ChildRect(copy);
    const RECT saveRect = ChildRect(save);
    const RECT textRect = ChildRect(dialog.GetTextView().m_hWnd);
    const RECT labelRect = ChildRect(label);
    constexpr LONG kMargin = 7;  // at 100 %
    EXPECT_EQ(copyRect.right, client.right - kMargin);
    EXPECT_EQ(saveRect.right, copyRect.left - kMargin);
    EXPECT_GT(Width(copyRect), Width(saveRect));  // the longer caption
    EXPECT_EQ(textRect.right, copyRect.right);
    EXPECT_GT(labelRect.right, labelRect.left);

    // Larger by 100 × 60: the buttons move with the corner, the text grows
    // both ways, the label grows in width and moves down.
    RECT window{};
    GetWindowRect(dialog.m_hWnd, &window);
    EXPECT_EQ(Width(window), 400);  // the default at 100 %, whatever the font
    MoveWindow(dialog.m_hWnd, window.left, window.top, Width(window) + 100, window.bottom - window.top + 60, TRUE);
    const RECT movedCopy = ChildRect(copy);
    EXPECT_EQ(movedCopy.left, copyRect.left + 100);
    EXPECT_EQ(movedCopy.top, copyRect.top + 60);
    EXPECT_EQ(ChildRect(save).left, saveRect.left + 100);
    const RECT grownText = ChildRect(dialog.GetTextView().m_hWnd);
    EXPECT_EQ(Width(grownText), Width(textRect) + 100);
    EXPECT_EQ(grownText.bottom - grownText.top, textRect.bottom - textRect.top + 60);
    const RECT movedLabel = ChildRect(label);
    EXPECT_EQ(Width(movedLabel), Width(labelRect) + 100);
    EXPECT_EQ(movedLabel.top, labelRect.top + 60);

    // It cannot be dragged smaller than its template, and a click on the
    // copy button is the copy command (its warning first).
    MINMAXINFO limits{};
    SendMessageW(dialog.m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_GT(limits.ptMinTrackSize.x, 0);
    EXPECT_LE(limits.ptMinTrackSize.x, 400);
    SendMessageW(copy, BM_CLICK, 0, 0);
    EXPECT_EQ(dialogs.asked, std::vector<CString>{u"ActivityLogWarning"});
    dialog.Close();
}

TEST_F(AppLogDialogTest, TheWheelAndThePageKeysScrollTheTextWithinItsLines)
{
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    CAppLogText& text = dialog.GetTextView();
    CString lines;
    for (int i = 0; i < 300; ++i)
        lines += u"line\r\n";
    text.AppendText(lines);
    const int last = text.GetLineCount() - 1;
    ASSERT_EQ(text.GetLastVisibleLine(), last);  // following the end
    const HWND view = text.m_hWnd;
    SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);  // one notch away
    EXPECT_EQ(text.GetLastVisibleLine(), last - 3);
    SendMessageW(view, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(text.GetLastVisibleLine(), last - 2);
    SendMessageW(view, WM_KEYDOWN, VK_PRIOR, 0);
    const int page = last - 2 - text.GetLastVisibleLine();
    EXPECT_GT(page, 5);
    // Never above the first line, never below the last.
    for (int i = 0; i < 100; ++i)
        SendMessageW(view, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(text.GetLastVisibleLine(), page);
    SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * 200)), 0);
    EXPECT_EQ(text.GetLastVisibleLine(), last);
    dialog.Close();
}

TEST_F(AppLogDialogTest, TheThreadsLoopGivesTheViewerTheDialogKeys)
{
    CMessageLoop loop;
    CAppLogDlg dialog;
    ASSERT_TRUE(dialog.Open());
    const HWND text = dialog.GetTextView().m_hWnd;
    SetFocus(text);
    MSG tab{text, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    ASSERT_TRUE(loop.PreTranslateMessage(&tab));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog.m_hWnd, IDC_APPLOG_SAVEAS));
    MSG escape{GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    ASSERT_TRUE(loop.PreTranslateMessage(&escape));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // Closed, it takes no more messages from the loop.
    MSG late{text, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_FALSE(loop.PreTranslateMessage(&late));
}

TEST_F(AppLogDialogTest, ThePointerSelectsTextThatCopyThenTakes)
{
    coralink::testing::CTestWindow parent;
    ASSERT_NE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300), nullptr);
    CAppLogText text;
    ASSERT_NE(text.Create(parent.Handle(), RECT{0, 0, 400, 300}, nullptr), nullptr);
    text.AppendText(u"alpha\r\nbravo\r\ncharlie");
    const HDC dc = GetDC(text.m_hWnd);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(text.m_hWnd, dc);
    const int line = metrics.tmHeight;
    const auto at = [](int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); };

    // From the start of the first line to past the end of the second.
    SendMessageW(text.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at(1, line / 2));
    SendMessageW(text.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, at(390, line + line / 2));
    SendMessageW(text.m_hWnd, WM_LBUTTONUP, 0, at(390, line + line / 2));
    EXPECT_EQ(text.GetTextForCopy(), u"alpha\r\nbravo");
    EXPECT_EQ(GetCapture(), nullptr);
    // The selection shows in the highlight colour.
    UpdateWindow(parent.Handle());
    const DWORD highlight = winx::PixelFromColor(GetSysColor(COLOR_HIGHLIGHT));
    int highlighted = 0;
    for (int x = 0; x < 60; ++x)
        highlighted += winx::WindowPixel(text.m_hWnd, x, line + line / 2) == highlight ? 1 : 0;
    EXPECT_GT(highlighted, 5);
    // Shift extends from where the selection started.
    SendMessageW(text.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(390, 2 * line + line / 2));
    SendMessageW(text.m_hWnd, WM_LBUTTONUP, 0, at(390, 2 * line + line / 2));
    EXPECT_EQ(text.GetTextForCopy(), u"alpha\r\nbravo\r\ncharlie");
    // A click alone selects nothing: the copy takes the last lines.
    SendMessageW(text.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at(1, line / 2));
    SendMessageW(text.m_hWnd, WM_LBUTTONUP, 0, at(1, line / 2));
    LONG start = -1;
    LONG end = -1;
    text.GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(AppLogDialogTest, TheControllerKeepsOneViewerAndReopensItForTheNextController)
{
    HWND shown = nullptr;
    {
        CAppLogController controller;
        EXPECT_EQ(controller.GetDialog().m_hWnd, nullptr);
        controller.ShowLog();
        shown = controller.GetDialog().m_hWnd;
        ASSERT_NE(shown, nullptr);
        controller.ShowLog();
        EXPECT_EQ(controller.GetDialog().m_hWnd, shown);
    }
    EXPECT_FALSE(IsWindow(shown));
    {
        CAppLogController controller;  // the viewer was open: it opens again
        EXPECT_NE(controller.GetDialog().m_hWnd, nullptr);
        controller.GetDialog().Close();
    }
    CAppLogController controller;
    EXPECT_EQ(controller.GetDialog().m_hWnd, nullptr);
}

}  // namespace
