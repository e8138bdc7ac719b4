// Fuzz target of HTML to QBML.
//
// Converts the input as a page, once with a callback that turns every image,
// encrypted block and object into a resource and once without one. A crash,
// a sanitizer report, an error code outside the converter's, a successful
// result that does not validate, or a result that holds a script-capable
// element, an event handler attribute or a script address is a finding.

#include "qbclient/markup/HtmlToQbml.h"
#include "qbclient/markup/QBMLValidator.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class CResourceCallback : public CHTMLConvertorCallback {
public:
    void ReportMessage(CHTMLConvertor&, int, const CString&) override {}
    int HandleExternalResource(const CString&, CString& hash, CString& mimeType) override
    {
        hash = u"0123456789abcdef0123456789abcdef";
        mimeType = u"image/png";
        return kConverted;
    }
    int GetCryptBlock(UINT, CString& payload, CString& hint, CString& cipher, CString& length) override
    {
        payload = u"QUJD";
        hint = u"h";
        cipher = u"AES";
        length = u"128";
        return kConverted;
    }
    int HandleObjectResource(const CString&, CString& hash, CString& mimeType) override
    {
        hash = u"fedcba9876543210fedcba9876543210";
        mimeType = u"application/pdf";
        return kObjectConverted;
    }
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Text and attribute values are escaped in the result, so every '<' starts
// a tag and every " on" inside a tag before '=' starts an attribute name.
bool IsSafe(const std::string& qbml)
{
    const std::string text = Lower(qbml);
    for (const char* element : {"<script", "<style", "<iframe", "<object", "<embed", "<svg"}) {
        if (text.find(element) != std::string::npos) {
            return false;
        }
    }
    for (std::size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const std::size_t close = text.find('>', open);
        const std::string tag = text.substr(open, close == std::string::npos ? std::string::npos : close - open);
        bool quoted = false;
        for (std::size_t i = 0; i + 2 < tag.size(); ++i) {
            if (tag[i] == '"') {
                quoted = !quoted;
            } else if (!quoted && tag[i] == ' ' && tag.compare(i + 1, 2, "on") == 0) {
                return false;
            }
        }
        for (const char* url : {"href=\"javascript", "src=\"javascript", "href=\"data:text", "src=\"data:text",
                                "src=\"data:image/svg"}) {
            if (tag.find(url) != std::string::npos) {
                return false;
            }
        }
    }
    return true;
}

void Check(CHTMLConvertor& convertor, bool converted, const std::string& qbml)
{
    const int code = convertor.GetErrorCode();
    if (code != 0 && code != 2 && code != 3 && code != 5 && code != 6) {
        std::abort();
    }
    if (converted != (code == 0) || (converted && !IsSafe(qbml))) {
        std::abort();
    }
    if (converted) {
        CQBMLValidator validator;
        if (!validator.Validate(qbml.data(), static_cast<int>(qbml.size()), CQBMLValidator::kExtraChecks)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    const std::string html(reinterpret_cast<const char*>(data), size);

    CResourceCallback callback;
    for (IHTMLConvertorCallback* answers : {static_cast<IHTMLConvertorCallback*>(&callback),
                                            static_cast<IHTMLConvertorCallback*>(nullptr)}) {
        CHTMLToString stream;
        CHTMLConvertor convertor(&stream, answers);
        const bool converted = convertor.Convert(html.data(), static_cast<int>(html.size()),
                                                 CString(u"http://example.org/page/"), 0);
        Check(convertor, converted, stream.GetText());
    }
    return 0;
}
