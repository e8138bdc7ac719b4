#pragma once
// RC2 (RFC 2268) in ECB mode, for data kept in older formats.
//
// ECB encrypts equal blocks to equal blocks, and RC2 is long retired; this is
// here only to read and write what earlier versions stored, not to protect
// anything new.

#include "platform/Types.h"

// The expanded key: 64 16-bit words.
struct Rc2KeyTable {
    WORD words[64];
};

// Expands a key of 1 to 128 bytes with the given effective key length in
// bits (1 to 1024; 0 means 1024). False, and the table is cleared, for a key
// length or bit count outside those ranges.
bool Rc2SetKey(Rc2KeyTable& table, const BYTE* key, UINT keyLength, UINT effectiveBits);

// Encrypt or decrypt in place, block by block, over ceil(length / 8) blocks
// of 8 bytes. The caller supplies a buffer of that many whole blocks and does
// any padding. Returns the count of bytes processed (a multiple of 8).
UINT Rc2Encrypt(const Rc2KeyTable& table, BYTE* data, UINT length);
UINT Rc2Decrypt(const Rc2KeyTable& table, BYTE* data, UINT length);
