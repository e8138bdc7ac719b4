#pragma once
// ActivityLogEntry: one entry of the activity log (what happened to a note
// or notebook, raised by sync and by sharing actions), and its byte form:
//   0   8   time (UTC day number with the time of day as fraction, double)
//   8   1   kind             9   1   action         10  2   zero
//   12  4   item uid
//   16  8   first value      24  8   second value (a double)
//   32  8   third value
//   40      five UTF-8 texts, each ended by a NUL

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

class CXMLDocument;

#include <array>
#include <cstddef>

inline constexpr UINT kActivityLogEntryHeaderSize = 40;

struct ActivityLogEntry {
    UINT id = 0;  // the record key, filled in when read
    double time = 0.0;
    BYTE kind = 0;
    BYTE action = 0;
    UINT itemUid = 0;
    ULONGLONG value1 = 0;
    double value2 = 0.0;
    ULONGLONG value3 = 0;
    std::array<CString, 5> texts;

    // The byte form; false when it cannot be made (no memory).
    bool Serialize(CBuffer& out) const;
    // False for 40 bytes or fewer. A last text without its NUL ends at the
    // end of the bytes; missing texts are empty.
    bool Parse(const BYTE* data, size_t size);

    // The properties (the fifth text) as an XML document: GetProperties
    // parses them into `document` (false when they do not parse);
    // SetProperties replaces them with the document's text.
    bool GetProperties(CXMLDocument& document) const;
    bool SetProperties(const CXMLDocument& document);
};
