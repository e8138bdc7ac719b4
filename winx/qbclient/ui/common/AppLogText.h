#pragma once
// CAppLogText: the read-only text view of the application log viewer. It
// holds the log text, a selection and the first line shown; it paints the
// lines that fit from there, and follows the end while the caret is there.
//
// Until the toolkit's rich-edit control exists, this child window stands in
// for it with the operations the viewer needs (replacing and appending
// text, the selection, the line count, the text for copying). The pointer
// selects (press, drag, Shift to extend) and Ctrl+A selects everything; the
// wheel and the arrow, page and Ctrl+Home/End keys scroll it. Lines longer
// than the view are cut at its edge; there are no scroll bars yet.
//
// Threads: the viewer's window thread.

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/WindowImpl.h"

class CAppLogText : public CWindowImpl<CAppLogText, CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0>> {
public:
    // What the view answers to WM_GETDLGCODE: the arrow keys alone, so that
    // taking the focus never selects the whole text.
    static constexpr LRESULT kDialogCode = 0x0001;

    CAppLogText() = default;
    ~CAppLogText() override;

    static CWindowClassInfo GetWndClassInfo();

    // Replaces the text with the log file's, cut to its last 1,048,576 bytes
    // of UTF-16 behind a notice, and puts the caret at the end. False when
    // the file cannot be read (the text stays as it was).
    bool LoadLogFile(const CString& path);
    // Appends at the end; a selection other than the caret at the end is
    // kept, otherwise the caret stays at the end and the view follows it.
    void AppendText(const CString& text);

    const CString& GetText() const { return m_text; }
    // The lines as the control counts them: a text ending with a line break
    // has an empty last line.
    int GetLineCount() const;
    // The offset where a line starts (the text's length past the last line).
    int GetLineStart(int line) const;
    // Scrolls by whole lines (negative: towards the start), never past the
    // first or the last line.
    void ScrollLines(int lines);
    // The last line shown.
    int GetLastVisibleLine() const { return m_lastVisibleLine; }
    // cpMax -1 stands for the end.
    void SetSelection(LONG start, LONG end);
    void GetSelection(LONG& start, LONG& end) const;
    // The selection, or the last 40 lines when nothing is selected (the
    // selection stays as it was).
    CString GetTextForCopy() const;

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override;

private:
    void Paint(HDC dc);
    void ScrollToEnd();
    // How many lines fit in the view, and the first of them shown.
    int FittingLines() const;
    int FirstVisibleLine() const;
    // The line that starts at `start`: where its text ends (before its line
    // break) and where the next line starts.
    struct LineSpan {
        LONG end;
        LONG next;
    };
    LineSpan SpanFrom(LONG start) const;
    // The text offset nearest to a point of the view.
    LONG OffsetAt(POINT point) const;
    bool OnKeyDown(WPARAM key);
    void OnPointer(UINT message, WPARAM wParam, LPARAM lParam);

    CString m_text;
    LONG m_selStart = 0;
    LONG m_selEnd = 0;
    // Where a selection made with the pointer started.
    LONG m_anchor = 0;
    int m_lastVisibleLine = 0;
};
