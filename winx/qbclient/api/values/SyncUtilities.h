#pragma once
// Small pure functions the service clients, the sync download and upload
// and the user interface share: hexadecimal text to bytes, the tests that
// tell a data error of the service from other errors, and the guess of a
// MIME type from the first bytes of resource data. (The time conversions
// are in OrbisConversions.h, JoinUrlPath in TransportPool.h.)

#include "platform/String.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbsync {

// Appends one byte per pair of characters of `text` (the first `count`):
// the high four bits from the first, the low from the second. 0-9, a-f and
// A-F give their values, any other character 0; a last unpaired character
// is ignored.
void AppendHexBytes(std::string& target, const char16_t* text, size_t count);

// False for the service's data errors (2 BAD_DATA_FORMAT, 5 DATA_REQUIRED,
// 10 DATA_CONFLICT, 11 QBML_VALIDATION, 13 LEN_TOO_SHORT, 14 LEN_TOO_LONG,
// 15 TOO_FEW, 16 TOO_MANY, 17 UNSUPPORTED_OPERATION, 18 TAKEN_DOWN): an item
// that failed with one is not sent again unchanged. True for every other
// code.
bool IsNonDataErrorCode(std::int32_t code);
// The same on the error's name as stored with an item (exact comparison).
bool IsNonDataErrorName(const CString& name);

// The MIME type the data's first bytes show: a RIFF file of form "WAVE"
// whose size field matches is "audio/wav"; then JPEG, PNG, WebP (a RIFF file
// of form "WEBP"), GIF and ink, each recognised only when the data is
// longer than its signature. False, and `mimeType` unchanged, otherwise.
bool GuessMimeType(const unsigned char* bytes, size_t count, std::string& mimeType);
bool GuessMimeType(const std::string& data, std::string& mimeType);

}  // namespace qbsync
