// Fuzz target of the mail library's readers of dates and single addresses:
// the input is read as a Date field, as a Received field and as an address.

#include "mail/QBImaDLL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ImaInitialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"Date: ", "Received: "}) {
        const std::string text = name + body + "\r\n";
        if (FLD* field = ImaCreateField(text.data(), static_cast<unsigned>(text.size()), 0, nullptr)) {
            DTTM date{};
            if ((ImaParseDateField(field, &date) || ImaParseReceivedField(field, &date)) &&
                (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.hour > 23)) {
                std::abort();
            }
            if (char* formatted = ImaFormatDateField(nullptr, &date)) {
                ImaMemFree(formatted);
            }
            ImaDestroyField(field);
        }
    }
    const std::string terminated(body.c_str());
    char name[64];
    char address[64];
    if (ImaParseAddress(terminated.c_str(), name, address, sizeof name) &&
        (std::strlen(name) >= sizeof name || std::strlen(address) >= sizeof address)) {
        std::abort();
    }
    return 0;
}
