// qbtool cfhtml-paste FILE|-: reads CF_HTML data (the "HTML Format" of the
// clipboard: header, then the HTML document) and writes the QBML note its
// marked document converts to. Exit 0 on success; 1 when the header is
// missing or lies about the data, or the marked part is not an HTML document
// or does not convert.

#include "QbTool.h"

#include "qbclient/markup/clipboard/HTMLClipboard.h"

#include <iostream>

namespace qbtool {

int CfHtmlPaste(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1) {
        std::cerr << "usage: qbtool cfhtml-paste FILE|-\n";
        return kUsageError;
    }
    std::string data;
    if (!ReadInput(arguments[0], data)) {
        return kInputError;
    }
    CBuffer qbml;
    CMetaList metas;
    CString sourceUrl;
    if (!PasteHTMLClipboardData(reinterpret_cast<const BYTE*>(data.data()), data.size(), qbml, metas, sourceUrl)) {
        return Fail(1, "the data is not an HTML clipboard document that converts to a note");
    }
    return WriteOutput(std::string_view(reinterpret_cast<const char*>(qbml.GetData()), qbml.GetSize())) ? 0
                                                                                                          : kOutputError;
}

}  // namespace qbtool

// qbtool pdf-text FILE|-: writes the text the PDF filter extracts from a PDF
// (UTF-8). Exit 0 on success; 1 when the document cannot be read.

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/markup/pdf/PDFFilter.h"

namespace qbtool {

int PdfText(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1) {
        std::cerr << "usage: qbtool pdf-text FILE|-\n";
        return kUsageError;
    }
    std::string data;
    if (!ReadInput(arguments[0], data)) {
        return kInputError;
    }
    CBuffer bytes;
    if (!bytes.SetBytes(data.data(), static_cast<UINT>(data.size()))) {
        return Fail(1, "the document is too large");
    }
    CMd5 md5;
    CString key;
    Md5ToHex(md5, data.data(), data.size(), key);
    CPDFFilter* filter = CPDFFilter::Instance();
    CString text;
    if (!filter || !filter->GetText(nullptr, bytes, key, text)) {
        return Fail(1, "the PDF text could not be extracted");
    }
    return WriteOutput(text.ToUtf8()) ? 0 : kOutputError;
}

}  // namespace qbtool
