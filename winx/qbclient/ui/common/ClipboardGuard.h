#pragma once
// The program's small clipboard types:
// - CClipboard: a scope guard that opens, empties, fills and closes the
//   clipboard and writes each failure to the debug log;
// - CBufferList and CClipboardSnapshot: a copy of everything on the
//   clipboard, taken before the program puts its own data there (to paste
//   into an editor, or to queue a paste request) and put back afterwards;
// - ReadDropFileList: the paths of CF_HDROP data.
//
// Ownership: each object owns its copies; a CClipboard holds the clipboard
// open only between Open and Close (or its destruction).
// Threads: clipboard calls are made on the thread that owns the given window.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Clipboard.h"
#include "platform/String.h"

#include <vector>

class CClipboard {
public:
    CClipboard() = default;
    ~CClipboard() { Close(); }
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

    // Opens the clipboard for `window` (closing it first when this object
    // has it open) and, when asked, empties it; an emptying failure is only
    // logged. False when the clipboard cannot be opened.
    bool Open(HWND window, bool empty = false);
    bool Empty();
    // Puts a copy of the bytes on the clipboard under `format`. Text goes as
    // CF_UNICODETEXT with its terminating NUL.
    bool SetData(UINT format, const void* bytes, size_t size);
    // Closes the clipboard when this object opened it.
    void Close();
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
};

// Entries of {clipboard format, bytes}, in the order they were added.
class CBufferList {
public:
    struct Entry {
        UINT format = 0;
        CBuffer data;
    };

    void Clear() { m_entries.clear(); }
    bool Add(UINT format, const void* bytes, UINT size);
    // The first entry of the format: its bytes and their size.
    bool Find(UINT format, const BYTE*& data, UINT& size) const;
    bool FindCopy(UINT format, CBuffer& out) const;
    bool Contains(UINT format) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

class CClipboardSnapshot {
public:
    // Copies every memory format of the clipboard (bitmaps and metafiles,
    // which are handles, are left out) and records the sequence number; when
    // asked, empties the clipboard afterwards. False when the clipboard
    // cannot be opened or read.
    bool Save(HWND window, bool emptyAfterwards);
    // Puts the copies back unless the clipboard was not touched since Save;
    // the copies are dropped afterwards unless `keep`.
    bool Restore(HWND window, bool keep);

    // The bytes of one format of the snapshot; false when it lacks it.
    bool GetFormatData(UINT format, const BYTE*& data, UINT& size) const { return m_buffers.Find(format, data, size); }
    CBufferList& Buffers() { return m_buffers; }
    const CBufferList& Buffers() const { return m_buffers; }

private:
    CBufferList m_buffers;
    DWORD m_sequence = 0;
};

// The paths of CF_HDROP data: a DROPFILES head, then NUL-terminated names
// (UTF-16 or 8-bit UTF-8 as the head says) ending with an empty one. Every
// offset and name is checked against `size`; false for data too short for
// the head or a list that starts outside the data. A list that runs off the
// end without its final NUL keeps the names that ended inside the data.
bool ReadDropFileList(const BYTE* data, size_t size, std::vector<CString>& paths);
