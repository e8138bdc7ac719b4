#pragma once
// PackageVersion: the four-part version of a web-editor package, all parts
// 0 when no version is known. Versions compare part by part, first part
// first, as unsigned numbers.

#include "platform/String.h"
#include "platform/Types.h"

#include <compare>

struct PackageVersion {
    DWORD parts[4] = {};

    // Splits at every dot; each of the first four pieces is read as an
    // unsigned decimal number (leading white space skipped, an optional
    // sign, a minus negating modulo 2^32, reading up to the first
    // non-digit, no digits giving 0, values beyond 4294967295 giving
    // 4294967295). Missing pieces stay 0.
    void Parse(const CString& text);

    friend auto operator<=>(const PackageVersion&, const PackageVersion&) = default;
};
