#pragma once
// The program's UTF-8 codec: UTF-16 in memory, UTF-8 on the wire and in
// files.
//
// It never fails on bad input. Decoding: a malformed sequence (a stray
// continuation byte, a sequence cut short, an overlong form, an encoded
// surrogate) becomes U+FFFD and decoding goes on at the next byte; the old
// 5- and 6-byte forms decode, but their values lie beyond Unicode and become
// a question mark. Encoding: an unpaired surrogate and the non-characters
// U+FFFE and U+FFFF become a question mark.
//
// The CBuffer members of this codec (AppendUtf8, ToCString, ToStdString and
// the constructor from UTF-16 text) are declared in Buffer.h.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

class CBuffer;

// One sequence: the bytes used, 0 when the sequence is malformed (codePoint
// is then unspecified).
UINT DecodeUtf8Char(const char* bytes, UINT count, UINT& codePoint);

// One sequence as one or two UTF-16 units (`units` has room for two;
// `twoUnits` tells whether a surrogate pair was written). The bytes used; 0
// when the sequence is malformed or `units` is null.
UINT DecodeUtf8CharToUtf16(const char* bytes, UINT count, char16_t* units, bool& twoUnits);

// Appends the UTF-16 form of the bytes to `text`. A decoded NUL ends the
// conversion and is not appended. Returns the units produced, one more when
// a NUL ended the input; 0 for null or empty input.
UINT AppendUtf8ToString(const char* bytes, UINT count, CString& text);

// Appends the UTF-16 form of the bytes to `buffer` as wide text (NULs are
// converted like any other character). Returns the units appended.
UINT AppendUtf8ToWideBuffer(const char* bytes, UINT count, CBuffer& buffer);

// AppendUtf8ToWideBuffer, then the buffer's size drops any trailing NUL
// characters and one NUL is left right after the size. Returns the units
// converted; 0 (and nothing more happens) when there were none.
UINT Utf8ToWideText(const char* bytes, UINT count, CBuffer& buffer);

// Writes the UTF-16 form into `units` (no terminator). Returns the units
// written, 0 when the text does not fit in `capacity`.
UINT Utf8ToWideArray(const char* bytes, UINT count, char16_t* units, UINT capacity);

// The number of sequences; 0 when any is malformed or cut short.
UINT CountUtf8Chars(const char* bytes, UINT count);

// Whether the encoding detector takes the bytes for UTF-8 (plain ASCII is
// not).
bool IsLikelyUtf8(const char* bytes, UINT count);

// One character of `units` (of which `count` are available) as UTF-8 into
// `bytes` (room for 4). Returns the bytes written (1 to 4) and sets
// `unitsUsed` (1 or 2); 0 for null or empty input.
UINT EncodeUtf8Char(const char16_t* units, UINT count, UINT& unitsUsed, char* bytes);

// Replaces `out` by the UTF-8 form of the units; returns its length.
UINT WideToUtf8(const char16_t* units, UINT count, std::string& out);

// Encodes character by character into `bytes` (`capacity` of them). When
// everything fits, returns the bytes written (and adds the units to
// *consumed). When a character does not fit, stops there and returns the
// bytes written so far, adding the units consumed to *consumed, when a
// counter was given; else returns 0.
UINT EncodeUtf8Into(const char16_t* units, UINT count, char* bytes, UINT capacity, UINT* consumed = nullptr);
