#pragma once
// Plain text and mark-up, both ways:
// - GetQBMLPlainText: the plain text of a QBML note (line breaks for blocks,
//   list numbers and bullets, "[X] " and "[ ] " for to-dos; nothing of
//   attachments or encrypted text), which a copy puts on the clipboard;
// - PlainTextToHtml: HTML that keeps the line breaks, runs of spaces and
//   tabs of a plain text, for pasting text and putting text into notes;
// - CTextClipboardHelper::ConvertText: the text of a clipboard snapshot
//   (Unicode text, else ANSI text in the code page of the clipboard's
//   locale), as it is or through PlainTextToHtml.
//
// Threads: any caller's; nothing is shared.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>

class CClipboardSnapshot;

// Appends the plain text of `qbml` (UTF-8) to `out`; true when `out` is not
// empty afterwards. Text collected before a syntax error stays.
bool GetQBMLPlainText(const char* qbml, size_t length, CString& out);

// Appends the HTML form of `text` (up to its NUL) to `out`. False for a null
// or empty text, and for a text holding a control character other than
// tab, line feed and carriage return (what was appended before it stays).
bool PlainTextToHtml(const char16_t* text, CString& out);

class CTextClipboardHelper {
public:
    // `out` is borrowed and receives the result.
    CTextClipboardHelper(CString& out, bool asHtml) : m_out(out), m_asHtml(asHtml) {}

    // True when the out text was set from the snapshot's text.
    bool ConvertText(const CClipboardSnapshot& snapshot);

private:
    CString& m_out;
    bool m_asHtml;
};
