// qbtool html2qbml FILE|- [--base URL]: converts HTML into a QBML note.
// Exit 0 on success; else the converter's error code and its messages.

#include "QbTool.h"

#include <iostream>

namespace qbtool {

int Html2Qbml(const std::vector<std::string>& arguments)
{
    (void)arguments;
    return Fail(kUsageError, "html2qbml is not available yet");
}

}  // namespace qbtool
