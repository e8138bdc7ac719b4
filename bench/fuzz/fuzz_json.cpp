// Fuzz target of the JSON reader and writer.
//
// Reads the input as UTF-8 text and as a byte buffer (which may announce
// UTF-16 by its byte-order mark). Whatever reads must write out and read
// again, compact and indented; and after one round the compact text must be
// stable (the first round may still round numbers to six decimals). A crash,
// a sanitizer report or a failed round trip is a finding.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

CString Written(const CJSONValue& value, UINT flags)
{
    CString text;
    if (!value.ToString(text, flags))
        std::abort();  // writing into a string never fails
    return text;
}

std::unique_ptr<CJSONValue> ReadBack(const CString& text)
{
    CJSONReader reader;
    std::unique_ptr<CJSONValue> value = reader.ParseString(text);
    if (!value)
        std::abort();  // what the writer wrote must read back
    return value;
}

void CheckRoundTrip(const CJSONValue& value)
{
    ReadBack(Written(value, 0));
    std::string utf8;
    value.ToStdString(utf8, JSON_BOM);
    CJSONReader reader;
    if (!reader.ParseStdString(utf8))
        std::abort();

    const CString once = Written(*ReadBack(Written(value, JSON_COMPACT)), JSON_COMPACT);
    const CString twice = Written(*ReadBack(once), JSON_COMPACT);
    if (!(once == twice))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFF)
        return 0;
    CJSONReader reader;
    if (std::unique_ptr<CJSONValue> value = reader.ParseStdString(std::string(reinterpret_cast<const char*>(data), size)))
        CheckRoundTrip(*value);

    CBuffer buffer;
    buffer.Append(data, static_cast<UINT>(size));
    if (std::unique_ptr<CJSONValue> value = reader.ParseBuffer(buffer))
        CheckRoundTrip(*value);
    return 0;
}
