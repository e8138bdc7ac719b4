#include "qbclient/store/NameCompare.h"

#include "platform/Locale.h"
#include "platform/Unicode.h"

#include <unicode/ucol.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

std::string UserLocaleId()
{
    char16_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SNAME, name, LOCALE_NAME_MAX_LENGTH) <= 0) {
        return "en_US";
    }
    std::string id = winx::Utf16ToUtf8(name);
    for (char& ch : id) {
        if (ch == '-') {
            ch = '_';
        }
    }
    return id;
}

CollatorPtr OpenNaturalCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(UserLocaleId().c_str(), &status));
    if (U_FAILURE(status) || !collator) {
        return nullptr;
    }
    // Secondary strength keeps accents apart and lets case go.
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return collator;
}

// A collator keeps per-call state, so each thread has its own, made for the
// user's locale on first use.
const UCollator* ThreadCollator()
{
    thread_local CollatorPtr collator = OpenNaturalCollator();
    return collator.get();
}

int Sign(long long value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

bool IsAsciiDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Used only when no collator can be had: digit runs compare by value,
// everything else by case-folded code unit.
int CompareLogical(std::u16string_view a, std::u16string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && IsAsciiDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && IsAsciiDigit(b[endB])) {
                ++endB;
            }
            size_t startA = i;
            size_t startB = j;
            while (startA + 1 < endA && a[startA] == u'0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == u'0') {
                ++startB;
            }
            const std::u16string_view numberA = a.substr(startA, endA - startA);
            const std::u16string_view numberB = b.substr(startB, endB - startB);
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size() ? -1 : 1;
            }
            if (const int order = numberA.compare(numberB); order != 0) {
                return Sign(order);
            }
            i = endA;
            j = endB;
            continue;
        }
        const char32_t foldedA = winx::FoldCase(a[i]);
        const char32_t foldedB = winx::FoldCase(b[j]);
        if (foldedA != foldedB) {
            return foldedA < foldedB ? -1 : 1;
        }
        ++i;
        ++j;
    }
    return Sign(static_cast<long long>(a.size() - i) - static_cast<long long>(b.size() - j));
}

std::u16string_view ViewOf(const char16_t* text, int length)
{
    if (!text) {
        return u"";
    }
    return length < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

int CompareNamesNatural(const char16_t* text1, int length1, const char16_t* text2, int length2)
{
    const std::u16string_view a = ViewOf(text1, length1);
    const std::u16string_view b = ViewOf(text2, length2);
    if (const UCollator* collator = ThreadCollator()) {
        switch (ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()))) {
        case UCOL_LESS:
            return -1;
        case UCOL_GREATER:
            return 1;
        default:
            return 0;
        }
    }
    return CompareLogical(a, b);
}
