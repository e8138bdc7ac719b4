#pragma once
// What the QBEX exporter and importer agree on: the constant header, the
// date form, the base64 line layout, the number form of coordinates and the
// empty note content.
//
// A QBEX file is UTF-8 XML with CR LF line ends outside the notes. Dates are
// UTC with one-second resolution, "yyyymmddThhmmssZ". Base64 text starts
// with CR LF and runs in lines of 76 characters, each line (the last,
// shorter one too) ended by CR LF.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

// The export DTD's system identifier.
inline constexpr char kQBEXSystemId[] = "http://xml.coralink.halvora.com/pub/quillbox-export2.dtd";
// The XML declaration and the document type, written as one block.
inline constexpr char kQBEXHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE qb-export SYSTEM \"http://xml.coralink.halvora.com/pub/quillbox-export2.dtd\">\r\n";

// Characters of one base64 line, and the input bytes it holds.
inline constexpr UINT kQBEXBase64LineLength = 76;
inline constexpr UINT kQBEXBase64LineBytes = 57;
// Resources above this many bytes are encoded while the tree is written.
inline constexpr UINT kQBEXInMemoryBase64Limit = 0x3FFFFF;

// "yyyymmddThhmmssZ" of a UTC day number.
CString FormatQBEXDate(double date);
// Scans the six numbers (the final Z is not checked); false for a text that
// does not scan or an impossible month or day.
bool ParseQBEXDate(const CString& text, double& date);

// A decimal number as the C locale reads it ("%lf"); 0 when the text is not
// a number.
double ParseQBEXNumber(const CString& text);
// "%.14lf" in the C locale.
CString FormatQBEXNumber(double value);

// Encodes one line: whole groups of three bytes while four characters fit
// in `capacity`, then the last one or two bytes padded with "=". Moves the
// cursor and the count on; returns the characters written.
UINT Base64EncodeLine(const BYTE*& cursor, size_t& remaining, char16_t* out, UINT capacity);
UINT Base64EncodeLine(const BYTE*& cursor, size_t& remaining, char* out, UINT capacity);
// Appends the lines of the bytes, each followed by CR LF.
void Base64EncodeLines(const BYTE* bytes, size_t count, std::u16string& out);

// The content of a note that has none: an empty QBML document.
CString GetEmptyQBMLDocument();
