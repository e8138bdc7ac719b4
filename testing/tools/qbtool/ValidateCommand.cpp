// qbtool validate FILE|-: validates QBML with the extra checks. Exit 0 when
// valid; else the validator's error code, each of its messages on a line.

#include "QbTool.h"

#include "qbclient/markup/QBMLValidator.h"

#include <climits>
#include <iostream>

namespace qbtool {

int Validate(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1) {
        std::cerr << "usage: qbtool validate FILE|-\n";
        return kUsageError;
    }
    std::string text;
    if (!ReadInput(arguments[0], text)) {
        return kInputError;
    }
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return Fail(CQBMLValidator::kSetupFailed, "the document is too large");
    }
    CQBMLValidator validator;
    if (validator.Validate(text.data(), static_cast<int>(text.size()), CQBMLValidator::kExtraChecks)) {
        return 0;
    }
    std::string message = "QBML validation failed";
    for (const CString& line : validator.GetMessages()) {
        message += "\n  " + line.ToUtf8();
    }
    return Fail(validator.GetErrorCode(), message);
}

}  // namespace qbtool
