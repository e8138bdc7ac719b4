// qbtool qbml2html FILE|- [--fragment]: writes the note as an XHTML page (or,
// with --fragment, as a span). Exit 0 on success; 1 when the QBML is not a
// well-formed document, 2 when the output could not be stored.

#include "QbTool.h"

#include "qbclient/markup/QBML2HTML.h"
#include "qbclient/markup/QBMLParserCallback.h"
#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLWriter.h"

#include <climits>
#include <iostream>

namespace qbtool {

int Qbml2Html(const std::vector<std::string>& arguments)
{
    std::string path;
    DWORD flags = 0;
    for (const std::string& argument : arguments) {
        if (argument == "--fragment") {
            flags |= kQBMLFragment;
        } else if (path.empty()) {
            path = argument;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::cerr << "usage: qbtool qbml2html FILE|- [--fragment]\n";
        return kUsageError;
    }
    std::string text;
    if (!ReadInput(path, text)) {
        return kInputError;
    }
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return Fail(1, "the QBML is too large");
    }
    CQBMLToBuffer html;
    CQBML2HTML convertor;
    CQBMLWriter writer(&html, &convertor);
    if (!ConvertQBML(writer, text.data(), static_cast<int>(text.size()), flags)) {
        return Fail(1, "the QBML is not a well-formed document");
    }
    if (writer.GetError() != 0) {
        return Fail(2, "the HTML could not be stored");
    }
    return WriteOutput(std::string_view(reinterpret_cast<const char*>(html.GetData()), html.GetSize())) ? 0 : kOutputError;
}

}  // namespace qbtool
