#pragma once
// Base64 between CString text and bytes: data URLs of images, attachment
// bodies.

#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;

// Appends the bytes that the string's Base64 text encodes to `buffer`. The
// text is decoded in blocks of up to 76 characters, each of them standard
// Base64 (a multiple of 4 characters, "=" padding only at the end; no line
// breaks, nothing outside ASCII). False when a block does not decode; the
// bytes of the blocks before it stay in the buffer.
bool Base64DecodeToBuffer(const CString& text, CBuffer& buffer);

// Appends the Base64 form of `count` bytes (-1: a NUL-terminated string) to
// `text`, standard alphabet with "=" padding and no line breaks. True, also
// for empty input (which appends nothing); false only when memory ran out.
bool AppendBase64ToString(const void* bytes, int count, CString& text);
