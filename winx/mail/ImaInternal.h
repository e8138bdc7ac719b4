#pragma once
// What the files of the mail library share and do not export: the error and
// allocation shorthands, the registries, the clock and random sources, the
// fault that ends a parse, and the few internal entry points one family
// calls in another.

#include "mail/QBImaDLL.h"

#include <cstdint>
#include <cstring>

namespace ima {

// Sets the calling thread's last error and returns `result`, for the
// one-line failure returns the library is full of.
template <class T>
T Fail(unsigned code, T result)
{
    ImaSetLastError(code);
    return result;
}

inline void ClearError() { ImaSetLastError(IMA_OK); }

inline void* Alloc(size_t cb, bool zero = false) { return _imainit.pfnAlloc(cb, zero ? 1 : 0); }
inline void* Realloc(void* pv, size_t cb) { return _imainit.pfnRealloc(pv, cb); }
inline void Free(void* pv)
{
    if (pv) {
        _imainit.pfnFree(pv);
    }
}

// The real length of a text passed with a length argument.
inline unsigned Length(const char* text, unsigned length)
{
    return length == IMA_ZT ? static_cast<unsigned>(std::strlen(text)) : length;
}

// A copy of `length` bytes, zero-terminated, from the allocator table.
char* CopyText(const char* text, unsigned length);
inline char* CopyText(const char* text) { return CopyText(text, static_cast<unsigned>(std::strlen(text))); }

// A text buffer that frees what it still holds when it goes out of scope.
class CDsz {
public:
    CDsz() = default;
    ~CDsz() { ImaDelDsz(&m_dsz); }
    CDsz(const CDsz&) = delete;
    CDsz& operator=(const CDsz&) = delete;

    DSZ* operator&() { return &m_dsz; }
    DSZ* get() { return &m_dsz; }
    const char* c_str() const { return m_dsz.psz ? m_dsz.psz : ""; }
    uint32_t size() const { return m_dsz.cch; }
    // Hands the trimmed text to the caller (null when empty).
    char* Release()
    {
        ImaFixDsz(&m_dsz);
        char* text = m_dsz.psz;
        m_dsz = DSZ{};
        return text;
    }

private:
    DSZ m_dsz{};
};

// A text from the allocator table, freed at the end of the scope.
class CText {
public:
    explicit CText(char* text = nullptr) : m_text(text) {}
    ~CText() { Free(m_text); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    char* get() const { return m_text; }
    char* Release()
    {
        char* text = m_text;
        m_text = nullptr;
        return text;
    }
    void Reset(char* text)
    {
        Free(m_text);
        m_text = text;
    }

private:
    char* m_text;
};

// Thrown where parsing or serialising meets what the library treats as a
// fault (nesting beyond kMaxNesting); caught at the message or field level.
struct Fault {};
inline constexpr int kMaxNesting = 64;

// ---- Frame ----------------------------------------------------------------
unsigned Random();           // 0 to 32767, per thread
uint32_t ProcessId();        // the hook's, or the real one
uint64_t SystemFileTime();   // 100-ns units since 1601 from the platform clock
uint32_t TickCount();
void SeedRandom(uint32_t seed);
extern volatile int32_t g_boundaryCounter;
extern volatile int32_t g_messageIdCounter;

// ---- Registries ------------------------------------------------------------
enum class Registry { Charset, ContentType, ContentXfer, ContentDisp, HeaderField };
LSZ*& RegistryList(Registry registry);
void EmptyAllRegistries();

// ---- Fields and parts ------------------------------------------------------
// Appends a field at the end of a part's field list.
void AppendField(HDR* phdr, FLD* pfld);
// Removes a field from its part's list without destroying it.
void UnlinkField(HDR* phdr, FLD* pfld);
// The parsers of the Date and Received fields, run when such a field is
// cooked: they keep the date in the field's pvParsed.
int DateFieldParser(FLD* pfld);
int ReceivedFieldParser(FLD* pfld);
// Sets conType, conXfer, conDisp, conCharset and the boundary from one of
// the content fields just added to a part (composition and parsing).
void ApplyContentField(HDR* phdr, FLD* pfld);
// The charset converter of an id, or null.
IMACONVERTER ConverterOf(uint16_t charset);

// Appends bytes to a part's cooked content, growing geometrically. False
// when the allocation fails.
bool AppendContent(HDR* phdr, uint32_t& capacity, const char* data, uint32_t size);

}  // namespace ima
