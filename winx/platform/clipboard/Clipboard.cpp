// The clipboard calls over the process's one store of formats, and the
// display bridge's access to it.
#include "platform/Clipboard.h"

#include "platform/Error.h"
#include "platform/clipboard/ClipboardStore.h"
#include "platform/GdiDc.h"  // DeleteObject

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace winx {
namespace {

bool IsTextFormat(UINT format)
{
    return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT;
}

// A global block holding a copy of `size` bytes; null when it cannot be had.
HGLOBAL CopyToGlobal(const void* bytes, size_t size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    if (size != 0) {
        void* target = ::GlobalLock(block);
        if (!target) {
            ::GlobalFree(block);
            return nullptr;
        }
        std::memcpy(target, bytes, size);
        ::GlobalUnlock(block);
    }
    return block;
}

std::vector<BYTE> BlockBytes(HGLOBAL block)
{
    std::vector<BYTE> bytes;
    const SIZE_T size = ::GlobalSize(block);
    const void* data = ::GlobalLock(block);
    if (data && size != 0)
        bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    if (data)
        ::GlobalUnlock(block);
    return bytes;
}

// The text of `bytes` up to the first NUL, converted from `from` to `to`
// (one of the text formats), with its terminating NUL.
std::vector<BYTE> ConvertText(const std::vector<BYTE>& bytes, UINT from, UINT to)
{
    std::u16string wide;
    if (from == CF_UNICODETEXT) {
        const size_t units = bytes.size() / sizeof(char16_t);
        wide.resize(units);
        if (units != 0)
            std::memcpy(wide.data(), bytes.data(), units * sizeof(char16_t));
        wide.resize(std::u16string_view(wide.c_str()).size());
    } else {
        const auto* text = reinterpret_cast<const char*>(bytes.data());
        wide = CString(std::string_view(text, strnlen(text, bytes.size()))).Str();
    }
    std::vector<BYTE> out;
    if (to == CF_UNICODETEXT) {
        out.resize((wide.size() + 1) * sizeof(char16_t), 0);
        std::memcpy(out.data(), wide.data(), wide.size() * sizeof(char16_t));
    } else {
        const std::string narrow = CString(wide).ToUtf8();
        out.assign(narrow.begin(), narrow.end());
        out.push_back(0);
    }
    return out;
}

// One offered format: its data (owned), or none yet when it is made on the
// first read (content from another program, synthesised text).
struct ClipboardEntry {
    UINT format = 0;
    HANDLE data = nullptr;
    bool synthesised = false;
};

void FreeData(UINT format, HANDLE data)
{
    if (!data)
        return;
    if (format == CF_BITMAP)
        ::DeleteObject(static_cast<HGDIOBJ>(data));
    else
        ::GlobalFree(data);
}

class CClipboardStore {
public:
    static CClipboardStore& Instance()
    {
        static CClipboardStore store;
        return store;
    }

    BOOL Open(HWND owner)
    {
        if (IClipboardBridge* bridge = BridgeWhileClosed())
            bridge->OnClipboardOpening();
        std::lock_guard lock(m_mutex);
        if (m_holder && *m_holder != std::this_thread::get_id()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!m_holder)
            m_changedWhileOpen = false;
        m_holder = std::this_thread::get_id();
        m_openWindow = owner;
        return TRUE;
    }

    BOOL Close()
    {
        IClipboardBridge* bridge = nullptr;
        DWORD sequence = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!HeldByThisThread())
                return FALSE;
            m_holder.reset();
            m_openWindow = nullptr;
            if (m_changedWhileOpen) {
                bridge = m_bridge;
                sequence = m_sequence;
            }
        }
        if (bridge)
            bridge->OnClipboardChanged(sequence);
        return TRUE;
    }

    BOOL Empty()
    {
        std::lock_guard lock(m_mutex);
        if (!HeldByThisThread())
            return FALSE;
        FreeAll();
        m_render = nullptr;
        m_owner = m_openWindow;
        Changed();
        return TRUE;
    }

    HANDLE Set(UINT format, HANDLE data)
    {
        if (format == 0 || !data || !IsSupportedFormat(format) || !IsValidData(format, data)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::lock_guard lock(m_mutex);
        if (!HeldByThisThread())
            return nullptr;
        // A format set now replaces its synthesised form and may stop the
        // text of another format from being the source of synthesised text.
        std::erase_if(m_entries, [&](ClipboardEntry& entry) {
            if (entry.format != format && !(entry.synthesised && IsTextFormat(entry.format)))
                return false;
            FreeData(entry.format, entry.data);
            return true;
        });
        m_entries.push_back({format, data, false});
        AddSynthesisedText();
        Changed();
        return data;
    }

    HANDLE Get(UINT format)
    {
        std::unique_lock lock(m_mutex);
        if (!HeldByThisThread())
            return nullptr;
        ClipboardEntry* entry = Find(format);
        if (!entry) {
            SetLastError(ERROR_SUCCESS);
            return nullptr;
        }
        return Materialize(lock, format);
    }

    BOOL IsAvailable(UINT format)
    {
        std::lock_guard lock(m_mutex);
        return Find(format) ? TRUE : FALSE;
    }

    int Count()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_entries.size());
    }

    UINT Next(UINT format)
    {
        std::lock_guard lock(m_mutex);
        if (!HeldByThisThread())
            return 0;
        SetLastError(ERROR_SUCCESS);
        auto it = m_entries.begin();
        if (format != 0) {
            it = std::find_if(m_entries.begin(), m_entries.end(),
                              [format](const ClipboardEntry& entry) { return entry.format == format; });
            if (it != m_entries.end())
                ++it;
        }
        return it == m_entries.end() ? 0 : it->format;
    }

    DWORD Sequence()
    {
        std::lock_guard lock(m_mutex);
        return m_sequence;
    }
    HWND Owner()
    {
        std::lock_guard lock(m_mutex);
        return m_owner;
    }
    HWND OpenWindow()
    {
        std::lock_guard lock(m_mutex);
        return m_holder ? m_openWindow : nullptr;
    }

    void SetBridge(IClipboardBridge* bridge)
    {
        std::lock_guard lock(m_mutex);
        m_bridge = bridge;
    }

    bool FromOutside(std::vector<UINT> formats, ClipboardRenderer render)
    {
        std::lock_guard lock(m_mutex);
        if (m_holder) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        FreeAll();
        for (const UINT format : formats) {
            if (format != 0 && format != CF_BITMAP && !Find(format))
                m_entries.push_back({format, nullptr, false});
        }
        m_render = std::move(render);
        AddSynthesisedText();
        m_owner = nullptr;
        Changed();
        return true;
    }

    // Every memory format with its bytes; made formats are made now (with
    // the store unlocked while another program's renderer runs).
    std::vector<ClipboardFormatData> ReadAll()
    {
        std::unique_lock lock(m_mutex);
        std::vector<ClipboardFormatData> content;
        const DWORD sequence = m_sequence;
        std::vector<UINT> formats;
        for (const ClipboardEntry& entry : m_entries) {
            if (entry.format != CF_BITMAP)
                formats.push_back(entry.format);
        }
        for (const UINT format : formats) {
            if (m_sequence != sequence)
                return {};
            const ClipboardEntry* entry = Find(format);
            if (!entry)
                continue;
            HANDLE data = Materialize(lock, format);
            if (!data)
                continue;
            ClipboardFormatData item{format, BlockBytes(data)};
            content.push_back(std::move(item));
        }
        return m_sequence == sequence ? content : std::vector<ClipboardFormatData>{};
    }

    // For OleIsCurrentClipboard.
    void RememberOleObject(IDataObject* data)
    {
        std::lock_guard lock(m_mutex);
        m_oleObject = data;
        m_oleSequence = m_sequence;
    }
    bool IsOleObjectCurrent(IDataObject* data)
    {
        std::lock_guard lock(m_mutex);
        return data && data == m_oleObject && m_oleSequence == m_sequence;
    }

private:
    CClipboardStore() = default;
    // The store goes only when the process ends, possibly after the tables
    // of global blocks and bitmaps are gone: what it holds is left to them.
    ~CClipboardStore() = default;

    // The bridge, when the clipboard is closed and may take outside content.
    IClipboardBridge* BridgeWhileClosed()
    {
        std::lock_guard lock(m_mutex);
        return m_holder ? nullptr : m_bridge;
    }
    // Sets ERROR_CLIPBOARD_NOT_OPEN when false.
    bool HeldByThisThread()
    {
        if (m_holder && *m_holder == std::this_thread::get_id())
            return true;
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }

    static bool IsSupportedFormat(UINT format)
    {
        return format != CF_METAFILEPICT && format != CF_ENHMETAFILE && format != CF_PALETTE;
    }
    static bool IsValidData(UINT format, HANDLE data)
    {
        if (format == CF_BITMAP)
            return true;  // a bitmap handle; DeleteObject copes with any
        return ::GlobalLock(data) != nullptr && ::GlobalUnlock(data);
    }

    ClipboardEntry* Find(UINT format)
    {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [format](const ClipboardEntry& entry) { return entry.format == format; });
        return it == m_entries.end() ? nullptr : &*it;
    }

    // After the real formats: the text formats that another text format
    // can stand for.
    void AddSynthesisedText()
    {
        std::erase_if(m_entries, [](const ClipboardEntry& entry) {
            if (!entry.synthesised)
                return false;
            FreeData(entry.format, entry.data);
            return true;
        });
        if (!TextSource())
            return;
        for (const UINT format : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}) {
            if (!Find(format))
                m_entries.push_back({format, nullptr, true});
        }
    }

    // The real text format synthesised ones are made from: Unicode text
    // first, then ANSI, then OEM text.
    std::optional<UINT> TextSource()
    {
        for (const UINT format : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
            if (const ClipboardEntry* entry = Find(format); entry && !entry->synthesised)
                return format;
        }
        return std::nullopt;
    }

    // The data of a format, made now when it has none yet: synthesised text
    // from its source format, another program's data by its renderer (with
    // the lock let go while the renderer runs). Null when it cannot be made.
    HANDLE Materialize(std::unique_lock<std::mutex>& lock, UINT format)
    {
        const ClipboardEntry* entry = Find(format);
        if (!entry)
            return nullptr;
        if (entry->data)
            return entry->data;
        const DWORD sequence = m_sequence;
        std::vector<BYTE> bytes;
        if (entry->synthesised) {
            const std::optional<UINT> source = TextSource();
            HANDLE sourceData = source ? Materialize(lock, *source) : nullptr;
            if (!sourceData)
                return nullptr;
            bytes = ConvertText(BlockBytes(sourceData), *source, format);
        } else {
            ClipboardRenderer render = m_render;
            if (!render)
                return nullptr;
            lock.unlock();
            bool made = false;
            try {
                made = render(format, bytes);
            } catch (...) {
                made = false;
            }
            lock.lock();
            if (!made)
                return nullptr;
        }
        // Content that changed meanwhile (only possible for a reader that
        // does not hold the clipboard open) is not given stale data.
        ClipboardEntry* current = Find(format);
        if (!current || m_sequence != sequence)
            return nullptr;
        if (!current->data)
            current->data = CopyToGlobal(bytes.data(), bytes.size());
        return current->data;
    }

    void FreeAll()
    {
        for (const ClipboardEntry& entry : m_entries)
            FreeData(entry.format, entry.data);
        m_entries.clear();
    }

    void Changed()
    {
        ++m_sequence;
        m_changedWhileOpen = true;
    }

    std::mutex m_mutex;
    std::optional<std::thread::id> m_holder;
    HWND m_openWindow = nullptr;
    HWND m_owner = nullptr;
    DWORD m_sequence = 1;
    bool m_changedWhileOpen = false;
    std::vector<ClipboardEntry> m_entries;
    ClipboardRenderer m_render;
    IClipboardBridge* m_bridge = nullptr;
    IDataObject* m_oleObject = nullptr;  // compared, never used
    DWORD m_oleSequence = 0;
};

}  // namespace

void SetClipboardBridge(IClipboardBridge* bridge)
{
    CClipboardStore::Instance().SetBridge(bridge);
}

std::vector<ClipboardFormatData> ReadClipboardForBridge()
{
    return CClipboardStore::Instance().ReadAll();
}

bool SetClipboardFromOutside(std::vector<UINT> formats, ClipboardRenderer render)
{
    return CClipboardStore::Instance().FromOutside(std::move(formats), std::move(render));
}

namespace detail {

void RememberOleClipboardObject(IDataObject* data)
{
    CClipboardStore::Instance().RememberOleObject(data);
}
bool IsOleClipboardObjectCurrent(IDataObject* data)
{
    return CClipboardStore::Instance().IsOleObjectCurrent(data);
}

}  // namespace detail
}  // namespace winx

BOOL OpenClipboard(HWND owner)
{
    return winx::CClipboardStore::Instance().Open(owner);
}

BOOL CloseClipboard()
{
    return winx::CClipboardStore::Instance().Close();
}

BOOL EmptyClipboard()
{
    return winx::CClipboardStore::Instance().Empty();
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    return winx::CClipboardStore::Instance().Set(format, data);
}

HANDLE GetClipboardData(UINT format)
{
    return winx::CClipboardStore::Instance().Get(format);
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    return winx::CClipboardStore::Instance().IsAvailable(format);
}

int CountClipboardFormats()
{
    return winx::CClipboardStore::Instance().Count();
}

UINT EnumClipboardFormats(UINT format)
{
    return winx::CClipboardStore::Instance().Next(format);
}

DWORD GetClipboardSequenceNumber()
{
    return winx::CClipboardStore::Instance().Sequence();
}

HWND GetClipboardOwner()
{
    return winx::CClipboardStore::Instance().Owner();
}

HWND GetOpenClipboardWindow()
{
    return winx::CClipboardStore::Instance().OpenWindow();
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int capacity)
{
    if (!name || capacity <= 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const CString text = winx::SessionAtomName(format);
    if (text.IsEmpty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int length = std::min(text.GetLength(), capacity - 1);
    std::copy_n(text.GetString(), length, name);
    name[length] = u'\0';
    return length;
}
