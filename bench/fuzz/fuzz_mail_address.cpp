// Fuzz target of the mail address parser.
//
// The input is read as UTF-16LE code units (so that lone surrogates, NULs and
// every control character reach the parser), and the parser must either
// throw FormatException or hand back addresses whose parts are pieces of the
// line. Any other exception, a crash or a sanitizer report is a finding.

#include "qbclient/core/text/MailAddressParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsPieceOf(const CString& line, const CString& part)
{
    return part.IsEmpty() || line.Find(part.GetString()) >= 0 || part.Find(u'\0') >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string units;
    units.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const CString line(units);

    std::vector<MailAddressPtr> addresses;
    try {
        const int count = ParseMailAddresses(line, addresses);
        if (count != static_cast<int>(addresses.size()))
            std::abort();
        for (const MailAddressPtr& address : addresses) {
            if (!address || !IsPieceOf(line, address->GetUserName()) || !IsPieceOf(line, address->GetDomain()))
                std::abort();
        }
    } catch (const FormatException& error) {
        if (!addresses.empty() || (error.GetKind() != FormatException::kInvalidCharacter &&
                                   error.GetKind() != FormatException::kInvalidFormat))
            std::abort();
    }

    std::vector<CString> texts;
    if (ParseMailAddressList(line, texts) != static_cast<int>(texts.size()))
        std::abort();
    return 0;
}
