// Fuzz target of the QBML validator and of QBML to HTML.
//
// Validates the input with and without the extra checks, then converts it
// into an HTML page. A crash, a sanitizer report, an error code outside the
// validator's four, or a page with a tag outside the allow-list or an event
// handler attribute is a finding.

#include "qbclient/markup/QBML2HTML.h"
#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/QBMLParserCallback.h"
#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLValidator.h"
#include "qbclient/markup/QBMLWriter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsAllowedTag(const std::string& name)
{
    static const std::set<std::string> pageTags = {"!doctype", "html", "head", "meta", "body", "span", "img"};
    return pageTags.count(name) || CHTMLTag::Find(CString(std::string_view(name)).View()) != nullptr;
}

// Whether every tag of the page is an allowed element and none carries an
// event handler attribute. Text and attribute values are escaped, so every
// '<' starts a tag and no '>' stands inside a value.
bool IsSafePage(const std::string& page)
{
    for (std::size_t open = page.find('<'); open != std::string::npos; open = page.find('<', open + 1)) {
        const std::size_t close = page.find('>', open);
        if (close == std::string::npos) {
            return false;
        }
        const std::string tag = page.substr(open + 1, close - open - 1);
        std::size_t nameStart = tag.starts_with("/") ? 1 : 0;
        const std::size_t nameEnd = std::min(tag.find_first_of(" /", nameStart), tag.size());
        if (!IsAllowedTag(tag.substr(nameStart, nameEnd - nameStart))) {
            return false;
        }
        bool quoted = false;
        for (std::size_t i = nameEnd; i < tag.size(); ++i) {
            if (tag[i] == '"') {
                quoted = !quoted;
            } else if (!quoted && tag[i] == ' ' && tag.compare(i + 1, 2, "on") == 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    for (DWORD flags : {DWORD{0}, CQBMLValidator::kExtraChecks}) {
        CQBMLValidator validator;
        const bool valid = validator.Validate(text, static_cast<int>(size), flags);
        const int code = validator.GetErrorCode();
        if (code < 0 || code > 3 || valid != (code == 0)) {
            std::abort();
        }
    }

    CHTMLTag::BuildIndex();
    CQBMLToBuffer html;
    CQBML2HTML convertor(nullptr, CQBML2HTML::kAnalyse);
    CQBMLWriter writer(&html, &convertor);
    ConvertQBML(writer, text, static_cast<int>(size), 0);
    if (!IsSafePage(Lower(std::string(reinterpret_cast<const char*>(html.GetData()), html.GetSize())))) {
        std::abort();
    }
    return 0;
}
