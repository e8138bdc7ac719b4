#pragma once
// CHtmlDropConverter: a bitmap, RTF text or files dropped or pasted on a
// note of the HTML note control become resources of the note and the note
// HTML that shows them, which the control inserts at the drop point.
//
// Dropped paths and names come from the file system, where a name may hold
// any character but "/": every one of them is escaped before it reaches the
// HTML.
//
// Ownership: made by the control for one drop or paste; the control is
// borrowed and outlives it.
// Threads: the control's user-interface thread.

#include "platform/Clipboard.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>

class IHtmlNoteControl;

// The RTF converter: turns RTF into HTML and lists the pictures it wrote.
// None is installed here: it logs and answers false.
class CRTFController {
public:
    static bool RtfToHtml(const BYTE* rtf, size_t length, CString& html, std::vector<CString>& pictures, bool flag);
};

class CHtmlDropConverter {
public:
    explicit CHtmlDropConverter(IHtmlNoteControl& target) : m_target(target) {}

    // Tries CF_DIB, then "Rich Text Format", then CF_HDROP; `format` is the
    // one used, 0 when none converted.
    bool ConvertDataObject(IDataObject* data, UINT& format);

    bool ConvertBitmap(IDataObject* data);
    // The picture saved with the encoder of `mimeType` ("image/png",
    // "image/jpeg", "image/bmp"); the element carries the extra attributes.
    bool ConvertBitmapAs(IDataObject* data, const CString& mimeType, const CString& fileName, UINT& uid);
    bool ConvertRtf(const BYTE* rtf, size_t length);
    bool ConvertFiles(const BYTE* data, size_t size);
    bool ConvertImageFile(const CString& path);
    bool AddResource(const BYTE* bytes, size_t size, const CString& mimeType, CString& url, const CString& fileName,
                     const CString& sourceUrl);

    const CString& GetHtml() const { return m_html; }
    void SetExtraAttributes(const CString& attributes) { m_extraAttributes = attributes; }
    UINT GetLastResource() const { return m_lastResource; }

private:
    IHtmlNoteControl& m_target;
    CString m_html;
    CString m_extraAttributes;
    UINT m_lastResource = 0;
};
