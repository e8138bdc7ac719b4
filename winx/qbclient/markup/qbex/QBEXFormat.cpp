#include "qbclient/markup/qbex/QBEXFormat.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/markup/QBMLElementTable.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

CString FormatQBEXDate(double date)
{
    CDateTime fields;
    fields.FromDate(date);
    CString text;
    text.Format(u"%04u%02u%02uT%02u%02u%02uZ", static_cast<UINT>(fields.year), static_cast<UINT>(fields.month),
                static_cast<UINT>(fields.day), static_cast<UINT>(fields.hour), static_cast<UINT>(fields.minute),
                static_cast<UINT>(fields.second));
    return text;
}

bool ParseQBEXDate(const CString& text, double& date)
{
    date = 0;
    const std::string utf8 = text.ToUtf8();
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(utf8.c_str(), "%4u%2u%2uT%2u%2u%2u", &year, &month, &day, &hour, &minute, &second) != 6)
        return false;
    CDateTime fields;
    fields.Set(static_cast<INT>(year), static_cast<INT>(month), static_cast<INT>(day), static_cast<INT>(hour),
               static_cast<INT>(minute), static_cast<INT>(second), 0);
    return fields.ToDate(date);
}

double ParseQBEXNumber(const CString& text)
{
    std::string utf8 = text.ToUtf8();
    const size_t start = utf8.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return 0;
    const char* first = utf8.data() + start;
    // "%lf" takes a leading plus sign; from_chars does not.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, utf8.data() + utf8.size(), value);
    return error == std::errc() ? value : 0;
}

CString FormatQBEXNumber(double value)
{
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 14);
    if (error != std::errc())
        return CString(u"0.00000000000000");
    CString text;
    for (const char* p = buffer; p != end; ++p)
        text += static_cast<char16_t>(*p);
    return text;
}

namespace {

// Two base64 characters for each 12 bits.
template <class Unit>
struct CBase64PairTable {
    CBase64PairTable()
    {
        for (UINT value = 0; value < 4096; ++value) {
            pairs[value][0] = static_cast<Unit>(kBase64Alphabet[value >> 6]);
            pairs[value][1] = static_cast<Unit>(kBase64Alphabet[value & 0x3F]);
        }
    }
    Unit pairs[4096][2];
};

template <class Unit>
const CBase64PairTable<Unit>& PairTable()
{
    static const CBase64PairTable<Unit> table;
    return table;
}

template <class Unit>
UINT EncodeLine(const BYTE*& cursor, size_t& remaining, Unit* out, UINT capacity)
{
    const auto& pairs = PairTable<Unit>().pairs;
    UINT written = 0;
    const BYTE* in = cursor;
    size_t left = remaining;
    while (left >= 3 && written + 4 <= capacity) {
        const UINT group = (UINT(in[0]) << 16) | (UINT(in[1]) << 8) | in[2];
        const Unit* high = pairs[group >> 12];
        const Unit* low = pairs[group & 0xFFF];
        out[written] = high[0];
        out[written + 1] = high[1];
        out[written + 2] = low[0];
        out[written + 3] = low[1];
        written += 4;
        in += 3;
        left -= 3;
    }
    if (left > 0 && left < 3 && written + 4 <= capacity) {
        const UINT group = (UINT(in[0]) << 16) | (left == 2 ? UINT(in[1]) << 8 : 0);
        out[written++] = static_cast<Unit>(kBase64Alphabet[(group >> 18) & 0x3F]);
        out[written++] = static_cast<Unit>(kBase64Alphabet[(group >> 12) & 0x3F]);
        out[written++] = static_cast<Unit>(left == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=');
        out[written++] = static_cast<Unit>('=');
        in += left;
        left = 0;
    }
    cursor = in;
    remaining = left;
    return written;
}

}  // namespace

UINT Base64EncodeLine(const BYTE*& cursor, size_t& remaining, char16_t* out, UINT capacity)
{
    return EncodeLine(cursor, remaining, out, capacity);
}

UINT Base64EncodeLine(const BYTE*& cursor, size_t& remaining, char* out, UINT capacity)
{
    return EncodeLine(cursor, remaining, out, capacity);
}

void Base64EncodeLines(const BYTE* bytes, size_t count, std::u16string& out)
{
    out.reserve(out.size() + count / 3 * 4 + 4 + (count / kQBEXBase64LineBytes + 1) * 2);
    char16_t line[kQBEXBase64LineLength];
    size_t remaining = count;
    while (remaining > 0) {
        const UINT length = Base64EncodeLine(bytes, remaining, line, kQBEXBase64LineLength);
        out.append(line, length);
        out += u"\r\n";
    }
}

CString GetEmptyQBMLDocument()
{
    CString text(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM \"");
    text += kQBMLNamespace;
    text += u"\">\r\n\r\n<qb-note bgcolor=\"#FFFFFF\"></qb-note>\r\n";
    return text;
}
