#include "platform/CodePage.h"

#include "platform/Error.h"
#include "platform/Unicode.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <string_view>

namespace {

struct CodePageName {
    UINT codePage;
    const char* name;
};

// The glibc names of the Windows code pages that glibc carries. Windows
// decodes 38598 (logical Hebrew) with the same table as 28598, and 50221 and
// 50222 are 50220 with other ways of writing half-width katakana, which the
// decoder reads all the same.
constexpr CodePageName kCodePageNames[] = {
    {37, "IBM037"},           {437, "IBM437"},          {500, "IBM500"},          {708, "ISO-8859-6"},
    {737, "CP737"},           {775, "IBM775"},          {850, "IBM850"},          {852, "IBM852"},
    {855, "IBM855"},          {857, "IBM857"},          {860, "IBM860"},          {861, "IBM861"},
    {862, "IBM862"},          {863, "IBM863"},          {864, "IBM864"},          {865, "IBM865"},
    {866, "IBM866"},          {869, "IBM869"},          {870, "IBM870"},          {874, "CP874"},
    {875, "IBM875"},          {932, "CP932"},           {936, "CP936"},           {949, "CP949"},
    {950, "BIG5"},            {1026, "IBM1026"},        {1140, "CP1140"},         {1141, "CP1141"},
    {1142, "CP1142"},         {1143, "CP1143"},         {1144, "CP1144"},         {1145, "CP1145"},
    {1146, "CP1146"},         {1147, "CP1147"},         {1148, "CP1148"},         {1149, "CP1149"},
    {1200, "UTF-16LE"},       {1201, "UTF-16BE"},       {1250, "CP1250"},         {1251, "CP1251"},
    {1252, "CP1252"},         {1253, "CP1253"},         {1254, "CP1254"},         {1255, "CP1255"},
    {1256, "CP1256"},         {1257, "CP1257"},         {1258, "CP1258"},         {1361, "JOHAB"},
    {10000, "MACINTOSH"},     {10007, "MAC-CYRILLIC"},  {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},        {12000, "UTF-32LE"},      {12001, "UTF-32BE"},      {20000, "EUC-TW"},
    {20105, "ISO_646.IRV:1991"},                        {20106, "ISO646-DE"},     {20107, "ISO646-SE"},
    {20108, "ISO646-NO"},     {20127, "ANSI_X3.4-1968"},                          {20273, "IBM273"},
    {20277, "IBM277"},        {20278, "IBM278"},        {20280, "IBM280"},        {20284, "IBM284"},
    {20285, "IBM285"},        {20290, "IBM290"},        {20297, "IBM297"},        {20420, "IBM420"},
    {20423, "IBM423"},        {20424, "IBM424"},        {20866, "KOI8-R"},        {20871, "IBM871"},
    {20880, "CP880"},         {20905, "CP905"},         {21025, "IBM1025"},       {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},    {28592, "ISO-8859-2"},    {28593, "ISO-8859-3"},    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},    {28596, "ISO-8859-6"},    {28597, "ISO-8859-7"},    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},    {28603, "ISO-8859-13"},   {28605, "ISO-8859-15"},   {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},   {50221, "ISO-2022-JP"},   {50222, "ISO-2022-JP"},   {50225, "ISO-2022-KR"},
    {50930, "IBM930"},        {50933, "CP933"},         {50935, "CP935"},         {50937, "CP937"},
    {50939, "CP939"},         {51932, "EUC-JP"},        {51936, "EUC-CN"},        {51949, "EUC-KR"},
    {54936, "GB18030"},       {65000, "UTF-7"},
};

bool IsUtf8CodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

class CIconv {
public:
    explicit CIconv(const char* from) : m_handle(iconv_open(kUtf16Native, from)) {}
    ~CIconv()
    {
        if (IsOpen())
            iconv_close(m_handle);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Decodes everything; false on the first bad sequence when `strict`.
    bool Decode(std::string_view bytes, bool strict, std::u16string& out)
    {
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char16_t chunk[512];
        while (true) {
            char* outAt = reinterpret_cast<char*>(chunk);
            size_t outLeft = sizeof chunk;
            const size_t result = iconv(m_handle, inLeft ? &in : nullptr, &inLeft, &outAt, &outLeft);
            const int error = errno;
            out.append(chunk, (sizeof chunk - outLeft) / sizeof(char16_t));
            if (result != static_cast<size_t>(-1)) {
                if (inLeft == 0)
                    return true;
                continue;
            }
            if (error == E2BIG)
                continue;
            if (strict)
                return false;
            out.push_back(winx::kReplacementChar);
            if (error != EILSEQ || inLeft == 0)
                return true;  // a sequence cut short at the end
            ++in;
            --inLeft;
        }
    }

private:
    iconv_t m_handle;
};

bool DecodeCodePage(UINT codePage, std::string_view bytes, bool strict, std::u16string& out)
{
    if (IsUtf8CodePage(codePage)) {
        if (strict)
            return winx::TryUtf8ToUtf16(bytes, out);
        out = winx::Utf8ToUtf16(bytes);
        return true;
    }
    const char* name = winx::CodePageCharsetName(codePage);
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    CIconv converter(name);
    if (!converter.IsOpen()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!converter.Decode(bytes, strict, out)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, char16_t* out,
                        int outCapacity)
{
    if (!bytes || byteCount == 0 || byteCount < -1 || outCapacity < 0 || (outCapacity > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t size = byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteCount);
    std::u16string text;
    if (!DecodeCodePage(codePage, std::string_view(bytes, size), (flags & MB_ERR_INVALID_CHARS) != 0, text))
        return 0;
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return 0;
    }
    const int length = static_cast<int>(text.size());
    if (outCapacity == 0)
        return length;
    if (length > outCapacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    return length;
}

namespace winx {

const char* CodePageCharsetName(UINT codePage)
{
    for (const CodePageName& entry : kCodePageNames)
        if (entry.codePage == codePage)
            return entry.name;
    return nullptr;
}

bool IsCodePageValid(UINT codePage)
{
    if (IsUtf8CodePage(codePage))
        return true;
    const char* name = CodePageCharsetName(codePage);
    if (!name)
        return false;
    return CIconv(name).IsOpen();
}

}  // namespace winx
