#include "qbclient/store/search/NormalizeText.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/sql/SQLiteExtras.h"

#include "platform/Unicode.h"

#include <string>
#include <string_view>

namespace {

bool IsWordChar(char32_t c)
{
    return sqlite3QbUnicodeIsAlphanum(static_cast<int>(c)) > 0;
}

// Reads one code point of `text` at `pos` and the units it takes; a lone
// surrogate reads as a question mark.
char32_t CodePointAt(std::u16string_view text, size_t pos, size_t& units)
{
    const char16_t unit = text[pos];
    units = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 &&
        text[pos + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[pos + 1] - 0xDC00);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return u'?';
    }
    return unit;
}

void AppendCodePoint(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

std::u16string FoldWord(std::u16string_view word)
{
    std::u16string folded;
    folded.reserve(word.size());
    for (size_t pos = 0; pos < word.size();) {
        size_t units = 0;
        const char32_t c = CodePointAt(word, pos, units);
        AppendCodePoint(folded, static_cast<char32_t>(sqlite3FtsUnicodeFold(static_cast<int>(c), 0)));
        pos += units;
    }
    return folded;
}

std::u16string NormalizeWord(std::u16string_view word, UINT mode)
{
    std::u16string normalized;
    if (!winx::NormalizeNfkc(word, normalized)) {
        return std::u16string(word);
    }
    return (mode & kNormalizeFoldCase) ? FoldWord(normalized) : normalized;
}

std::u16string Normalize(std::u16string_view text, UINT mode)
{
    const bool keepSeparators = (mode & kNormalizeKeepSeparators) != 0;
    std::u16string out;
    size_t pos = 0;
    bool firstWord = true;
    while (pos < text.size()) {
        bool spaceInRun = false;
        while (pos < text.size()) {
            size_t units = 0;
            const char32_t c = CodePointAt(text, pos, units);
            if (IsWordChar(c)) {
                break;
            }
            if (keepSeparators) {
                if (!IsSearchSpace(c)) {
                    out.append(text.substr(pos, units));
                } else if (!spaceInRun) {
                    out += u' ';
                    spaceInRun = true;
                }
            }
            pos += units;
        }
        const size_t wordStart = pos;
        while (pos < text.size()) {
            size_t units = 0;
            if (!IsWordChar(CodePointAt(text, pos, units))) {
                break;
            }
            pos += units;
        }
        if (pos == wordStart) {
            break;
        }
        if (!keepSeparators && !firstWord) {
            out += u' ';
        }
        firstWord = false;
        out += NormalizeWord(text.substr(wordStart, pos - wordStart), mode);
    }
    return out;
}

}  // namespace

bool NormalizeSearchTextInto(const char16_t* text, int length, CBuffer& out, UINT mode)
{
    std::u16string_view view;
    if (text) {
        view = length < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(length));
    }
    const std::u16string normalized = Normalize(view, mode);
    static constexpr char16_t kTerminator = 0;
    const UINT bytes = static_cast<UINT>(normalized.size() * sizeof(char16_t));
    if (!out.Append(normalized.data(), bytes) || !out.Append(&kTerminator, sizeof(kTerminator))) {
        return false;
    }
    out.SetSize(out.GetSize() - sizeof(kTerminator));
    return true;
}

bool NormalizeSearchString(CString& text, UINT mode)
{
    if (text.IsEmpty()) {
        return true;
    }
    text = CString(Normalize(text.View(), mode));
    return true;
}

bool NormalizeSearchBuffer(CBuffer& text, UINT mode)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.GetData());
    size_t count = text.GetSize() / sizeof(char16_t);
    const std::u16string normalized = Normalize(std::u16string_view(units ? units : u"", units ? count : 0), mode);
    // The buffer holds text: trailing zero units are no part of it.
    size_t length = normalized.size();
    while (length > 0 && normalized[length - 1] == 0) {
        --length;
    }
    static constexpr char16_t kTerminator = 0;
    if (!text.SetSize(0) || !text.Append(normalized.data(), static_cast<UINT>(length * sizeof(char16_t))) ||
        !text.Append(&kTerminator, sizeof(kTerminator))) {
        return false;
    }
    text.SetSize(text.GetSize() - sizeof(kTerminator));
    return true;
}

bool NormalizeAndFoldString(CString& text, bool fold)
{
    std::u16string normalized;
    if (!winx::NormalizeNfkc(text.View(), normalized)) {
        return false;
    }
    text = CString(fold && !normalized.empty() ? FoldWord(normalized) : normalized);
    return true;
}

bool IsSearchSpace(char32_t c)
{
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000D:
    case 0x0020:
    case 0x00A0:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
