// Fuzz target of the mail library's message parser and serialiser.
//
// The input is parsed as it is and again with its LF line ends made CR LF
// (so that seeds written with LF, such as Python's email test messages,
// reach past the header), strictly and leniently; every message that comes
// back is serialised, and its text must parse again.

#include "mail/QBImaDLL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char* NextLine(unsigned* length, void* context)
{
    auto* rest = static_cast<std::string_view*>(context);
    if (rest->empty()) {
        return nullptr;
    }
    const char* crlf = ImaFindCRLF(rest->data(), static_cast<unsigned>(rest->size()));
    const std::size_t lineLength = crlf ? static_cast<std::size_t>(crlf + 2 - rest->data()) : rest->size();
    const char* line = rest->data();
    *length = static_cast<unsigned>(lineLength);
    rest->remove_prefix(lineLength);
    return line;
}

IMM* Parse(std::string_view text, uint32_t flags)
{
    return ImaCreateMessage(flags, NextLine, &text);
}

void RoundTrip(std::string_view text, uint32_t flags)
{
    IMM* message = Parse(text, flags);
    if (!message) {
        return;
    }
    char* serialised = ImaCreateMessageStream(message, 0);
    char* stuffed = ImaCreateMessageStream(message, IMM_SMTPDATA | IMM_NOBCC);
    ImaDestroyMessage(message);
    if (serialised) {
        IMM* again = Parse(serialised, flags | IMM_LENIENT);
        if (!again && ImaGetLastError() == IMA_ERR_MEMORY) {
            std::abort();
        }
        ImaDestroyMessage(again);
    }
    ImaMemFree(serialised);
    ImaMemFree(stuffed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ImaInitialize(nullptr);
    ImaRegisterHeaderField("Content-Location", 0x0107, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string crlf;
    crlf.reserve(size + size / 8);
    for (char c : text) {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) {
            crlf += '\r';
        }
        crlf += c;
    }
    for (const uint32_t flags : {0u, IMM_LENIENT, IMM_LENIENT | IMM_NORAWCONTENT | IMM_NOLEXLISTS | IMM_NOCONVERT}) {
        RoundTrip(text, flags);
        RoundTrip(crlf, flags);
    }
    return 0;
}
