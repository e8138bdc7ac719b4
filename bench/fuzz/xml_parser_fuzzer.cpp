// Fuzz target of the XML reader and writer.
//
// Feeds the input to a syntax-only parser, then loads it as a document; any
// document that loads must write out and load again to the same text. A
// crash, a sanitizer report or a failed round trip is a finding.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLProcessorBaseCallback.h"
#include "qbclient/core/xml/XMLWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CString WriteText(const CXMLDocument& document)
{
    CString text;
    document.ToString(text, 0);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    CXMLParser syntaxOnly(nullptr);
    syntaxOnly.ParseUtf8(bytes, size);

    CString canonical;
    CXMLProcessorBaseStringOutputWriter writer(canonical);
    CXMLProcessorBaseCallback reserialiser(&writer);
    CXMLParser reserialising(&reserialiser);
    reserialising.ParseUtf8(bytes, size);

    CXMLDocument document;
    if (!document.LoadUtf8(bytes, size, 0))
        return 0;
    for (DWORD flags : {DWORD{0}, kXMLWritePretty | kXMLWriteSingleQuotes}) {
        CBuffer utf8;
        document.ToUtf8(utf8, flags);
        CXMLDocument reread;
        const DWORD loadFlags = (flags & kXMLWritePretty) ? kXMLLoadDropIndentation : 0;
        if (!reread.LoadUtf8(reinterpret_cast<const char*>(utf8.GetData()), utf8.GetSize(), loadFlags))
            std::abort();  // what the writer wrote must read back
        if (flags == 0 && !(WriteText(reread) == WriteText(document)))
            std::abort();  // and give the same document
    }
    return 0;
}
