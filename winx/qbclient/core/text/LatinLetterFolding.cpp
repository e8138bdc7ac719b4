#include "qbclient/core/text/LatinLetterFolding.h"

#include "qbclient/core/buffers/Buffer.h"

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr char16_t kFirstLatin = 0x00C0;
constexpr char16_t kLastLatin = 0x021B;
constexpr char16_t kFirstLigature = 0xFB00;
constexpr char16_t kLastLigature = 0xFB06;

using LatinTable = std::array<const char*, kLastLatin - kFirstLatin + 1>;

// One letter, or a run of letters folding to the same capital or small form.
struct Single {
    char16_t first;
    char16_t last;
    const char* fold;
};

// A run of alternating capital and small letters; `capitalsEven` tells
// whether the even code points are the capitals.
struct Alternating {
    char16_t first;
    char16_t last;
    bool capitalsEven;
    const char* capital;
    const char* small;
};

constexpr Single kSingles[] = {
    {0x00C0, 0x00C5, "A"},  {0x00E0, 0x00E5, "a"},  {0x00C6, 0x00C6, "AE"}, {0x00E6, 0x00E6, "ae"},
    {0x00C7, 0x00C7, "C"},  {0x00E7, 0x00E7, "c"},  {0x00C8, 0x00CB, "E"},  {0x00E8, 0x00EB, "e"},
    {0x00CC, 0x00CF, "I"},  {0x00EC, 0x00EF, "i"},  {0x00D0, 0x00D0, "D"},  {0x00F0, 0x00F0, "d"},
    {0x00D1, 0x00D1, "N"},  {0x00F1, 0x00F1, "n"},  {0x0149, 0x0149, "n"},  {0x00D2, 0x00D6, "O"},
    {0x00D8, 0x00D8, "O"},  {0x00F2, 0x00F6, "o"},  {0x00F8, 0x00F8, "o"},  {0x00D9, 0x00DC, "U"},
    {0x00F9, 0x00FC, "u"},  {0x00DD, 0x00DD, "Y"},  {0x00FD, 0x00FD, "y"},  {0x00FF, 0x00FF, "y"},
    {0x00DE, 0x00DE, "TH"}, {0x00FE, 0x00FE, "th"}, {0x00DF, 0x00DF, "ss"}, {0x0132, 0x0132, "IJ"},
    {0x0133, 0x0133, "ij"}, {0x0152, 0x0152, "OE"}, {0x0153, 0x0153, "oe"},
};

constexpr Alternating kAlternating[] = {
    {0x0100, 0x0105, true, "A", "a"},  {0x0200, 0x0203, true, "A", "a"},  {0x0106, 0x010D, true, "C", "c"},
    {0x010E, 0x0111, true, "D", "d"},  {0x0112, 0x011B, true, "E", "e"},  {0x0204, 0x0207, true, "E", "e"},
    {0x011C, 0x0123, true, "G", "g"},  {0x0124, 0x0127, true, "H", "h"},  {0x0128, 0x0131, true, "I", "i"},
    {0x0208, 0x020B, true, "I", "i"},  {0x0134, 0x0135, true, "J", "j"},  {0x0136, 0x0137, true, "K", "k"},
    {0x0139, 0x0142, false, "L", "l"}, {0x0143, 0x0148, false, "N", "n"}, {0x014A, 0x014B, true, "N", "n"},
    {0x014C, 0x0151, true, "O", "o"},  {0x020C, 0x020F, true, "O", "o"},  {0x0154, 0x0159, true, "R", "r"},
    {0x0210, 0x0213, true, "R", "r"},  {0x015A, 0x0161, true, "S", "s"},  {0x0218, 0x0219, true, "S", "s"},
    {0x0162, 0x0167, true, "T", "t"},  {0x021A, 0x021B, true, "T", "t"},  {0x0168, 0x0173, true, "U", "u"},
    {0x0214, 0x0217, true, "U", "u"},  {0x0174, 0x0175, true, "W", "w"},  {0x0176, 0x0178, true, "Y", "y"},
    {0x0179, 0x017E, false, "Z", "z"}, {0x01CD, 0x01CE, false, "A", "a"}, {0x01CF, 0x01D0, false, "I", "i"},
    {0x01D1, 0x01D2, false, "O", "o"}, {0x01D3, 0x01DC, false, "U", "u"},
};

// U+FB05 (long s and t) folds to "st", the letters it is written with, as
// U+FB06 does: a user who types the word types "st".
constexpr const char* kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

const LatinTable& GetLatinTable()
{
    static const LatinTable table = [] {
        LatinTable built{};
        for (const Single& row : kSingles)
            for (char16_t c = row.first; c <= row.last; ++c)
                built[c - kFirstLatin] = row.fold;
        for (const Alternating& row : kAlternating)
            for (char16_t c = row.first; c <= row.last; ++c)
                built[c - kFirstLatin] = ((c % 2 == 0) == row.capitalsEven) ? row.capital : row.small;
        return built;
    }();
    return table;
}

const char* FoldOf(char16_t unit)
{
    if (unit >= kFirstLatin && unit <= kLastLatin)
        return GetLatinTable()[unit - kFirstLatin];
    if (unit >= kFirstLigature && unit <= kLastLigature)
        return kLigatures[unit - kFirstLigature];
    return nullptr;
}

template <class Output>
void FoldUnits(const char16_t* units, size_t count, Output&& put)
{
    for (size_t i = 0; i < count; ++i) {
        if (const char* fold = FoldOf(units[i])) {
            for (; *fold; ++fold)
                put(static_cast<char16_t>(*fold));
        } else {
            put(units[i]);
        }
    }
}

}  // namespace

UINT FoldLatinLetters(const char16_t* text, char16_t* out)
{
    if (!text || !out)
        return 0;
    UINT written = 0;
    FoldUnits(text, std::char_traits<char16_t>::length(text), [&](char16_t unit) { out[written++] = unit; });
    out[written] = 0;
    return written;
}

void FoldLatinLettersInString(CString& text)
{
    if (text.IsEmpty())
        return;
    std::u16string folded;
    folded.reserve(static_cast<size_t>(text.GetLength()));
    FoldUnits(text.GetString(), static_cast<size_t>(text.GetLength()), [&](char16_t unit) { folded.push_back(unit); });
    text = CString(std::move(folded));
}

bool FoldLatinLettersInBuffer(CBuffer& buffer)
{
    std::u16string folded;
    const size_t count = buffer.GetSize() / sizeof(char16_t);
    if (count > 0) {
        std::u16string units(count, u'\0');
        std::memcpy(units.data(), buffer.GetData(), count * sizeof(char16_t));
        FoldUnits(units.data(), count, [&](char16_t unit) { folded.push_back(unit); });
    }
    while (!folded.empty() && folded.back() == 0)
        folded.pop_back();
    folded.push_back(0);
    const ULONGLONG bytes = folded.size() * sizeof(char16_t);
    if (bytes > UINT32_MAX)
        return false;
    CBuffer result;
    if (!result.SetBytes(folded.data(), static_cast<UINT>(bytes)))
        return false;
    result.SetSize(static_cast<UINT>(bytes - sizeof(char16_t)));
    buffer = std::move(result);
    return true;
}
