#pragma once
// CAppVersion: an application version "a.b.c.d" packed into 64 bits, the
// first part in the top 16 bits, so that versions compare as numbers. In-app
// messages and A/B groups compare versions with it.

#include "platform/String.h"
#include "platform/Types.h"

#include <compare>

class CAppVersion {
public:
    CAppVersion() = default;
    explicit CAppVersion(ULONGLONG packed) : m_packed(packed) {}
    CAppVersion(WORD major, WORD minor, WORD build, WORD revision);

    // Splits at dots; empty parts are skipped; each part is read as a decimal
    // integer and cut to 16 bits; the first four parts count and missing ones
    // are 0 ("1.2..3" is 1.2.3.0). False (and 0) when the text holds no part.
    bool Parse(const char16_t* text);

    // "%u.%u.%u.%u".
    CString Format() const;
    void Split(WORD& major, WORD& minor, WORD& build, WORD& revision) const;
    ULONGLONG GetPacked() const { return m_packed; }

    friend auto operator<=>(const CAppVersion&, const CAppVersion&) = default;

private:
    ULONGLONG m_packed = 0;
};
