#include "qbclient/app/base/identity/AppVersion.h"

#include <string_view>

namespace {

// The leading decimal integer of a part, as the C runtime reads one: an
// optional sign, then digits up to the first other character.
WORD PartValue(std::u16string_view part)
{
    bool negative = false;
    if (!part.empty() && (part.front() == u'+' || part.front() == u'-')) {
        negative = part.front() == u'-';
        part.remove_prefix(1);
    }
    ULONGLONG value = 0;
    for (char16_t c : part) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + static_cast<ULONGLONG>(c - u'0');
        if (value > 0xFFFFFFFFULL)
            value = 0xFFFFFFFFULL;
    }
    const ULONGLONG signedValue = negative ? 0 - value : value;
    return static_cast<WORD>(signedValue & 0xFFFF);
}

}  // namespace

CAppVersion::CAppVersion(WORD major, WORD minor, WORD build, WORD revision)
    : m_packed(static_cast<ULONGLONG>(major) << 48 | static_cast<ULONGLONG>(minor) << 32 |
               static_cast<ULONGLONG>(build) << 16 | revision)
{
}

bool CAppVersion::Parse(const char16_t* text)
{
    m_packed = 0;
    if (!text)
        return false;
    std::u16string_view rest(text);
    int parts = 0;
    while (!rest.empty() && parts < 4) {
        const size_t dot = rest.find(u'.');
        const std::u16string_view part = rest.substr(0, dot);
        rest = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot + 1);
        if (part.empty())
            continue;
        m_packed |= static_cast<ULONGLONG>(PartValue(part)) << (48 - 16 * parts);
        ++parts;
    }
    return parts > 0;
}

CString CAppVersion::Format() const
{
    WORD major = 0, minor = 0, build = 0, revision = 0;
    Split(major, minor, build, revision);
    CString text;
    text.Format(u"%u.%u.%u.%u", major, minor, build, revision);
    return text;
}

void CAppVersion::Split(WORD& major, WORD& minor, WORD& build, WORD& revision) const
{
    major = static_cast<WORD>(m_packed >> 48);
    minor = static_cast<WORD>(m_packed >> 32);
    build = static_cast<WORD>(m_packed >> 16);
    revision = static_cast<WORD>(m_packed);
}
