#include "platform/Com.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

constexpr std::size_t kGuidTextLength = 36;   // without braces
constexpr std::size_t kBracedTextLength = 38;

int HexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `text`; false when any is not a hex digit.
bool ReadHex(std::u16string_view text, std::size_t digits, std::uint64_t& value)
{
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return true;
}

// Parses the 36-character form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
bool ParseBareGuid(std::u16string_view text, GUID& guid)
{
    if (text.size() != kGuidTextLength)
        return false;
    for (std::size_t dash : {8u, 13u, 18u, 23u}) {
        if (text[dash] != u'-')
            return false;
    }
    std::uint64_t data1 = 0;
    std::uint64_t data2 = 0;
    std::uint64_t data3 = 0;
    if (!ReadHex(text.substr(0, 8), 8, data1) || !ReadHex(text.substr(9, 4), 4, data2) ||
        !ReadHex(text.substr(14, 4), 4, data3))
        return false;
    BYTE data4[8];
    // Two bytes before the last dash, six after it.
    constexpr std::size_t kByteOffsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        std::uint64_t byte = 0;
        if (!ReadHex(text.substr(kByteOffsets[i], 2), 2, byte))
            return false;
        data4[i] = static_cast<BYTE>(byte);
    }
    guid.Data1 = static_cast<DWORD>(data1);
    guid.Data2 = static_cast<WORD>(data2);
    guid.Data3 = static_cast<WORD>(data3);
    std::memcpy(guid.Data4, data4, sizeof data4);
    return true;
}

bool ParseBracedGuid(std::u16string_view text, GUID& guid)
{
    return text.size() == kBracedTextLength && text.front() == u'{' && text.back() == u'}' &&
           ParseBareGuid(text.substr(1, kGuidTextLength), guid);
}

class CComClassRegistry {
public:
    static CComClassRegistry& Instance()
    {
        static CComClassRegistry registry;
        return registry;
    }

    void Set(REFCLSID clsid, winx::ComClassFactory factory)
    {
        std::lock_guard lock(m_mutex);
        if (factory)
            m_factories[clsid] = std::move(factory);
        else
            m_factories.erase(clsid);
    }

    winx::ComClassFactory Find(REFCLSID clsid) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_factories.find(clsid);
        return found == m_factories.end() ? winx::ComClassFactory() : found->second;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<CLSID, winx::ComClassFactory> m_factories;
};

}  // namespace

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    BYTE bytes[sizeof(GUID)];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return E_FAIL;
        }
        filled += static_cast<std::size_t>(got);
    }
    GUID result;
    std::memcpy(&result, bytes, sizeof result);
    // Version 4 (random) and the RFC 4122 variant, as system-made GUIDs carry.
    result.Data3 = static_cast<WORD>((result.Data3 & 0x0FFF) | 0x4000);
    result.Data4[0] = static_cast<BYTE>((result.Data4[0] & 0x3F) | 0x80);
    *guid = result;
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int room)
{
    const CString formatted = winx::GuidToString(guid, true);
    const int needed = formatted.GetLength() + 1;
    if (!text || room < needed)
        return 0;
    std::memcpy(text, formatted.GetString(), sizeof(OLECHAR) * static_cast<std::size_t>(needed));
    return needed;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    if (!text || !ParseBracedGuid(std::u16string_view(text), *clsid))
        return CO_E_CLASSSTRING;
    return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid)
{
    if (!iid || !text || !ParseBracedGuid(std::u16string_view(text), *iid))
        return E_INVALIDARG;
    return S_OK;
}

namespace winx {

CString GuidToString(const GUID& guid, bool withBraces)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(kBracedTextLength);
    const auto appendHex = [&text](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            text += kDigits[(value >> shift) & 0xF];
    };
    if (withBraces)
        text += u'{';
    appendHex(guid.Data1, 8);
    text += u'-';
    appendHex(guid.Data2, 4);
    text += u'-';
    appendHex(guid.Data3, 4);
    text += u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            text += u'-';
        appendHex(guid.Data4[i], 2);
    }
    if (withBraces)
        text += u'}';
    return CString(std::move(text));
}

bool ParseGuid(std::u16string_view text, GUID& guid)
{
    GUID parsed;
    const bool ok = text.size() == kBracedTextLength ? ParseBracedGuid(text, parsed) : ParseBareGuid(text, parsed);
    if (ok)
        guid = parsed;
    return ok;
}

void RegisterComClass(REFCLSID clsid, ComClassFactory factory)
{
    CComClassRegistry::Instance().Set(clsid, std::move(factory));
}

}  // namespace winx

LPVOID CoTaskMemAlloc(SIZE_T size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}

HRESULT CoInitialize(LPVOID)
{
    return S_OK;
}

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    return S_OK;
}

void CoUninitialize()
{
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    const winx::ComClassFactory factory = CComClassRegistry::Instance().Find(clsid);
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    return factory(iid, object);
}
