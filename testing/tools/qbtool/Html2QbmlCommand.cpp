// qbtool html2qbml FILE|- [--base URL]: converts HTML into a QBML note and
// writes it to standard output. Exit 0 on success; else the converter's
// error code, with Tidy's reports and the validation messages.

#include "QbTool.h"

#include "qbclient/markup/HtmlToQbml.h"

#include <climits>
#include <iostream>

namespace qbtool {

namespace {

// Keeps every message; images, encrypted blocks and objects get the
// default answers (images and objects stay as they are).
class CCollectingCallback : public CHTMLConvertorCallback {
public:
    void ReportMessage(CHTMLConvertor&, int source, const CString& text) override
    {
        std::string line = text.ToUtf8();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        m_messages += (source == kValidationMessage ? "\n  validation: " : "\n  tidy: ") + line;
    }

    const std::string& GetMessages() const { return m_messages; }

private:
    std::string m_messages;
};

const char* DescribeError(int code)
{
    switch (code) {
    case CHTMLConvertor::kErrorTidy:
        return "HTML Tidy could not clean the HTML";
    case CHTMLConvertor::kErrorLoad:
        return "the cleaned HTML could not be loaded as a document";
    case CHTMLConvertor::kErrorNoNote:
        return "the document has no note body";
    case CHTMLConvertor::kErrorValidation:
        return "the QBML result failed validation";
    default:
        return "the conversion failed";
    }
}

}  // namespace

int Html2Qbml(const std::vector<std::string>& arguments)
{
    std::string path;
    std::string base;
    bool usage = arguments.empty();
    for (std::size_t i = 0; i < arguments.size() && !usage; ++i) {
        if (arguments[i] == "--base" && i + 1 < arguments.size()) {
            base = arguments[++i];
        } else if (path.empty() && (arguments[i] == "-" || !arguments[i].starts_with("--"))) {
            path = arguments[i];
        } else {
            usage = true;
        }
    }
    if (usage || path.empty()) {
        std::cerr << "usage: qbtool html2qbml FILE|- [--base URL]\n";
        return kUsageError;
    }
    std::string html;
    if (!ReadInput(path, html)) {
        return kInputError;
    }
    if (html.size() > static_cast<size_t>(INT_MAX)) {
        return Fail(CHTMLConvertor::kErrorTidy, "the HTML is too large");
    }

    CCollectingCallback callback;
    CHTMLToString qbml;
    CHTMLConvertor convertor(&qbml, &callback);
    if (!convertor.Convert(html.data(), static_cast<int>(html.size()), CString(std::string_view(base)), 0)) {
        const int code = convertor.GetErrorCode();
        return Fail(code, DescribeError(code) + callback.GetMessages());
    }
    return WriteOutput(qbml.GetText()) ? 0 : kOutputError;
}

}  // namespace qbtool
