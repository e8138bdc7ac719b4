#include "qbclient/ui/common/ClipboardGuard.h"

#include "qbclient/sync/base/SyncLog.h"

#include "platform/Error.h"

#include <cstring>

using qbsync::SyncLogDebug;

bool CClipboard::Open(HWND window, bool empty)
{
    Close();
    if (!::OpenClipboard(window)) {
        SyncLogDebug(u"CClipboard::Open: OpenClipboard() failed, error=%d\n", ::GetLastError());
        return false;
    }
    m_open = true;
    if (empty)
        Empty();
    return true;
}

bool CClipboard::Empty()
{
    if (::EmptyClipboard())
        return true;
    SyncLogDebug(u"CClipboard::Empty: EmptyClipboard() failed, error=%d\n", ::GetLastError());
    return false;
}

bool CClipboard::SetData(UINT format, const void* bytes, size_t size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* target = block ? ::GlobalLock(block) : nullptr;
    if (!target) {
        SyncLogDebug(u"CClipboard::SetData: GlobalAlloc() failed, error=%d\n", ::GetLastError());
        if (block)
            ::GlobalFree(block);
        return false;
    }
    if (size != 0)
        std::memcpy(target, bytes, size);
    ::GlobalUnlock(block);
    if (!::SetClipboardData(format, block)) {
        SyncLogDebug(u"CClipboard::SetData: SetClipboardData() failed, error=%d\n", ::GetLastError());
        ::GlobalFree(block);
        return false;
    }
    return true;
}

void CClipboard::Close()
{
    if (!m_open)
        return;
    if (::CloseClipboard())
        m_open = false;
    else
        SyncLogDebug(u"CClipboard::Close: CloseClipboard() failed, error=%d\n", ::GetLastError());
}

bool CBufferList::Add(UINT format, const void* bytes, UINT size)
{
    Entry entry{format, {}};
    if (!entry.data.SetBytes(bytes, size))
        return false;
    m_entries.push_back(std::move(entry));
    return true;
}

bool CBufferList::Find(UINT format, const BYTE*& data, UINT& size) const
{
    for (const Entry& entry : m_entries) {
        if (entry.format == format) {
            data = entry.data.GetData();
            size = entry.data.GetSize();
            return true;
        }
    }
    return false;
}

bool CBufferList::FindCopy(UINT format, CBuffer& out) const
{
    const BYTE* data = nullptr;
    UINT size = 0;
    return Find(format, data, size) && out.SetBytes(data, size);
}

bool CBufferList::Contains(UINT format) const
{
    const BYTE* data = nullptr;
    UINT size = 0;
    return Find(format, data, size);
}

bool CClipboardSnapshot::Save(HWND window, bool emptyAfterwards)
{
    m_buffers.Clear();
    if (!::OpenClipboard(window))
        return false;
    ::SetLastError(ERROR_SUCCESS);
    for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format)) {
        if (format == CF_BITMAP || format == CF_METAFILEPICT || format == CF_ENHMETAFILE)
            continue;
        HGLOBAL block = ::GetClipboardData(format);
        const SIZE_T size = block ? ::GlobalSize(block) : 0;
        const void* bytes = size ? ::GlobalLock(block) : nullptr;
        if (bytes) {
            m_buffers.Add(format, bytes, static_cast<UINT>(size));
            ::GlobalUnlock(block);
        }
        ::SetLastError(ERROR_SUCCESS);  // a format with no data is skipped, not a failure
    }
    const bool read = ::GetLastError() == ERROR_SUCCESS;
    if (emptyAfterwards)
        ::EmptyClipboard();
    m_sequence = ::GetClipboardSequenceNumber();
    ::CloseClipboard();
    return read;
}

bool CClipboardSnapshot::Restore(HWND window, bool keep)
{
    if (::GetClipboardSequenceNumber() != m_sequence) {
        CClipboard clipboard;
        if (!clipboard.Open(window, true))
            return false;
        for (const CBufferList::Entry& entry : m_buffers.Entries())
            clipboard.SetData(entry.format, entry.data.GetData(), entry.data.GetSize());
    }
    if (!keep)
        m_buffers.Clear();
    return true;
}

bool ReadDropFileList(const BYTE* data, size_t size, std::vector<CString>& paths)
{
    paths.clear();
    DROPFILES head{};
    if (!data || size < sizeof(head))
        return false;
    std::memcpy(&head, data, sizeof(head));
    if (head.pFiles < sizeof(head) || head.pFiles >= size)
        return false;
    size_t at = head.pFiles;
    if (head.fWide) {
        while (at + sizeof(char16_t) <= size) {
            std::u16string name;
            char16_t unit = 0;
            bool ended = false;
            while (at + sizeof(char16_t) <= size) {
                std::memcpy(&unit, data + at, sizeof(unit));
                at += sizeof(unit);
                if (unit == 0) {
                    ended = true;
                    break;
                }
                name.push_back(unit);
            }
            if (!ended || name.empty())
                break;
            paths.emplace_back(std::move(name));
        }
    } else {
        while (at < size) {
            const char* start = reinterpret_cast<const char*>(data + at);
            const size_t length = strnlen(start, size - at);
            if (length == 0 || at + length == size)
                break;  // the final NUL, or a name cut off by the end
            paths.emplace_back(std::string_view(start, length));
            at += length + 1;
        }
    }
    return true;
}
