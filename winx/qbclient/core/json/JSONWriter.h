#pragma once
// Writing JSON text: the escaping and number rules that CJSONValue::Write
// (JSONWriter.cpp) follows.
//
// The written form is the program's own and other programs read it:
// TAB indentation, CR LF line ends, a space on both sides of the colon,
// object members in key order. Under JSON_COMPACT there are no line ends, no
// indentation and no spaces around ":".

#include "platform/String.h"
#include "platform/Types.h"

// Appends `text` escaped for a JSON string (without the bounding quotes).
// BS, TAB, LF, FF and CR become \b \t \n \f \r, the double quote and the
// backslash are preceded by a backslash, other units below 0x20 become
// \u00XX (lower-case hex); every unit from 0x20 up, including DEL, the
// solidus, non-ASCII characters and lone surrogates, is written as it is.
// Under JSON_ESCAPED the text can itself stand inside a quoted string: the
// escapes are doubled (\\n, \\\", \\\\) and an apostrophe becomes \'.
void AppendJSONEscaped(CString& out, const CString& text, UINT flags);

// Appends a number: an integral value within 64 bits as an integer (negative
// zero as 0), any other finite value with six decimals ("%f", 0.5 as
// 0.500000), always with a point whatever the locale. NaN and the
// infinities have no JSON form and are written as null.
void AppendJSONNumber(CString& out, double value);
