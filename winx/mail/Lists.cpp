// The building blocks of every structure of the library: the doubly linked
// list of records that begin with a previous and a next pointer, the hashed
// text list, the growable text buffer and the small text utilities.

#include "mail/ImaInternal.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace {

// The common head of IMM, HDR, FLD, LSZ and the session's message list.
struct ListItem {
    ListItem* prev;
    ListItem* next;
};

ListItem*& Head(void* ppList) { return *static_cast<ListItem**>(ppList); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Step of growth: 127 characters, plus an eighth of the capacity above 1016.
uint32_t GrowthStep(uint32_t capacity) { return capacity > 1016 ? 127 + capacity / 8 : 127; }

bool Reserve(DSZ* pdsz, uint32_t capacity)
{
    char* grown = static_cast<char*>(ima::Realloc(pdsz->psz, size_t{capacity} + 1));
    if (!grown) {
        return false;
    }
    if (!pdsz->psz) {
        grown[0] = '\0';
    }
    pdsz->psz = grown;
    pdsz->cchAlloc = capacity;
    return true;
}

}  // namespace

extern "C" {

IMAAPI int ImaListAdd(void* ppList, void* pItem, int position)
{
    ListItem*& head = Head(ppList);
    auto* item = static_cast<ListItem*>(pItem);
    if (!head) {
        item->prev = item->next = nullptr;
        head = item;
        return 0;
    }
    if (position == 0) {
        item->prev = nullptr;
        item->next = head;
        head->prev = item;
        head = item;
        return 0;
    }
    // After the n-th item, or after the last one.
    ListItem* after = head;
    int index = 1;
    while (after->next && (position < 0 || index < position)) {
        after = after->next;
        ++index;
    }
    item->prev = after;
    item->next = after->next;
    if (after->next) {
        after->next->prev = item;
    }
    after->next = item;
    return index;
}

IMAAPI void* ImaListDel(void* ppList, int index)
{
    ListItem*& head = Head(ppList);
    ListItem* item = head;
    if (!item) {
        return nullptr;
    }
    if (index < 0) {
        while (item->next) {
            item = item->next;
        }
    } else {
        for (int i = 0; item && i < index; ++i) {
            item = item->next;
        }
        if (!item) {
            return nullptr;
        }
    }
    if (item->prev) {
        item->prev->next = item->next;
    } else {
        head = item->next;
    }
    if (item->next) {
        item->next->prev = item->prev;
    }
    item->prev = item->next = nullptr;
    return item;
}

IMAAPI int ImaListCount(const void* pFirst)
{
    int count = 0;
    for (auto* item = static_cast<const ListItem*>(pFirst); item; item = item->next) {
        ++count;
    }
    return count;
}

IMAAPI LSZ* ImaAddLsz(LSZ** pplsz, const char* text, unsigned length, int position)
{
    length = ima::Length(text, length);
    auto* entry = static_cast<LSZ*>(ima::Alloc(offsetof(LSZ, sz) + length + 1, true));
    if (!entry) {
        return nullptr;
    }
    std::memcpy(entry->sz, text, length);
    entry->sz[length] = '\0';
    entry->hash = ImaCalcHash(entry->sz);
    ImaListAdd(pplsz, entry, position);
    return entry;
}

IMAAPI LSZ* ImaGetLsz(LSZ* plsz, const char* text)
{
    if (!text) {
        return nullptr;
    }
    const uint32_t hash = ImaCalcHash(text);
    for (; plsz; plsz = plsz->plszNext) {
        if (plsz->hash == hash && ImaIsEqPsz(plsz->sz, text)) {
            return plsz;
        }
    }
    return nullptr;
}

IMAAPI int ImaDelLsz(LSZ** pplsz, int index)
{
    void* entry = ImaListDel(pplsz, index);
    ima::Free(entry);
    return entry ? 1 : 0;
}

IMAAPI void ImaDelLszList(LSZ** pplsz)
{
    while (LSZ* entry = *pplsz) {
        *pplsz = entry->plszNext;
        ima::Free(entry);
    }
}

IMAAPI int ImaAddDsz(DSZ* pdsz, const char* text, unsigned length)
{
    if (!text) {
        return 1;
    }
    length = ima::Length(text, length);
    if (!pdsz->psz || pdsz->cch + length > pdsz->cchAlloc) {
        const uint64_t capacity = uint64_t{pdsz->cch} + std::max<uint64_t>(length, GrowthStep(pdsz->cchAlloc));
        if (capacity >= 0xFFFFFFFFu || !Reserve(pdsz, static_cast<uint32_t>(capacity))) {
            return 0;
        }
    }
    std::memcpy(pdsz->psz + pdsz->cch, text, length);
    pdsz->cch += length;
    pdsz->psz[pdsz->cch] = '\0';
    return 1;
}

IMAAPI int ImaAddDszFormatV(DSZ* pdsz, const char* format, va_list args)
{
    if (!format) {
        return 0;
    }
    const size_t formatLength = std::strlen(format);
    if (pdsz->psz && pdsz->cchAlloc - pdsz->cch > formatLength) {
        va_list copy;
        va_copy(copy, args);
        const int written = ImaFormatV(pdsz->psz + pdsz->cch, pdsz->cchAlloc - pdsz->cch, format, copy);
        va_end(copy);
        if (written >= 0) {
            pdsz->cch += static_cast<uint32_t>(written);
            return 1;
        }
    }
    uint32_t step = 127;
    for (;;) {
        if (pdsz->cchAlloc > 1016) {
            step += pdsz->cchAlloc / 8;
        }
        const uint64_t capacity = uint64_t{pdsz->cchAlloc} + step;
        if (capacity >= 0x7FFFFFFFu || !Reserve(pdsz, static_cast<uint32_t>(capacity))) {
            if (pdsz->psz) {
                pdsz->psz[pdsz->cch] = '\0';
            }
            return 0;
        }
        va_list copy;
        va_copy(copy, args);
        const int written = ImaFormatV(pdsz->psz + pdsz->cch, pdsz->cchAlloc - pdsz->cch + 1, format, copy);
        va_end(copy);
        if (written >= 0) {
            pdsz->cch += static_cast<uint32_t>(written);
            return 1;
        }
    }
}

IMAAPI int ImaAddDszFormat(DSZ* pdsz, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = ImaAddDszFormatV(pdsz, format, args);
    va_end(args);
    return result;
}

IMAAPI int ImaSetDsz(DSZ* pdsz, const char* text, unsigned length)
{
    pdsz->cch = 0;
    if (pdsz->psz) {
        pdsz->psz[0] = '\0';
    }
    return ImaAddDsz(pdsz, text, length);
}

IMAAPI int ImaSetDszFormatV(DSZ* pdsz, const char* format, va_list args)
{
    pdsz->cch = 0;
    if (pdsz->psz) {
        pdsz->psz[0] = '\0';
    }
    return ImaAddDszFormatV(pdsz, format, args);
}

IMAAPI int ImaSetDszFormat(DSZ* pdsz, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = ImaSetDszFormatV(pdsz, format, args);
    va_end(args);
    return result;
}

IMAAPI int ImaFixDsz(DSZ* pdsz)
{
    if (pdsz->cch >= pdsz->cchAlloc) {
        return 0;
    }
    if (pdsz->cch == 0) {
        ImaDelDsz(pdsz);
        return 1;
    }
    if (char* shrunk = static_cast<char*>(ima::Realloc(pdsz->psz, size_t{pdsz->cch} + 1))) {
        pdsz->psz = shrunk;
        pdsz->cchAlloc = pdsz->cch;
    }
    return 1;
}

IMAAPI void ImaDelDsz(DSZ* pdsz)
{
    ima::Free(pdsz->psz);
    *pdsz = DSZ{};
}

IMAAPI char ImaSkipSpaces(char** ppsz)
{
    while (IsBlank(**ppsz)) {
        ++*ppsz;
    }
    return **ppsz;
}

IMAAPI char ImaTrimSpaces(char** ppsz)
{
    const char first = ImaSkipSpaces(ppsz);
    size_t length = std::strlen(*ppsz);
    while (length > 0 && IsBlank((*ppsz)[length - 1])) {
        (*ppsz)[--length] = '\0';
    }
    return first;
}

IMAAPI char* ImaAllocString(char** ppsz, const char* text, unsigned length)
{
    if (!text) {
        ima::Free(*ppsz);
        *ppsz = nullptr;
        return nullptr;
    }
    char* copy = ima::CopyText(text, ima::Length(text, length));
    if (!copy) {
        return nullptr;
    }
    ima::Free(*ppsz);
    *ppsz = copy;
    return copy;
}

IMAAPI uint32_t ImaCalcHash(const char* text)
{
    uint32_t hash = 0;
    for (; *text; ++text) {
        const auto c = static_cast<int32_t>(static_cast<signed char>(LowerAscii(*text)));
        hash = hash * 9 + static_cast<uint32_t>(c);
    }
    return hash;
}

IMAAPI int ImaIsEqPsz(const char* first, const char* second)
{
    if (!first || !second) {
        return 0;
    }
    if (!*first) {
        return *second ? 0 : 1;
    }
    for (; *first; ++first, ++second) {
        if (LowerAscii(*first) != LowerAscii(*second)) {
            return 0;
        }
    }
    return 1;
}

IMAAPI int ImaIsEqPch(const char* first, const char* second, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (LowerAscii(first[i]) != LowerAscii(second[i])) {
            return 0;
        }
    }
    return 1;
}

IMAAPI int ImaIsAscii(const char* text, unsigned length)
{
    if (!text) {
        return 0;
    }
    length = ima::Length(text, length);
    for (unsigned i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) & 0x80) {
            return 0;
        }
    }
    return 1;
}

IMAAPI int ImaIsRfcLine(const char* text, unsigned length)
{
    if (!text) {
        return 0;
    }
    length = ima::Length(text, length);
    return length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n' ? 1 : 0;
}

IMAAPI const char* ImaFindCRLF(const char* text, unsigned length)
{
    if (!text) {
        return nullptr;
    }
    length = ima::Length(text, length);
    if (length < 2) {
        return nullptr;
    }
    const char* end = text + length - 1;
    for (const char* p = text; p < end; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            return p;
        }
    }
    return nullptr;
}

IMAAPI int32_t ImaInterlockedIncrement(volatile int32_t* counter)
{
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

}  // extern "C"
