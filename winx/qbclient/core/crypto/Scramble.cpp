#include "qbclient/core/crypto/Scramble.h"

namespace {

// Keys lie in 0x8000..0xCFFF: for the ASCII texts stored this way the
// scrambled units then are never NUL and never surrogates, so the stored
// forms are ordinary string literals.
char16_t ScrambleKey(size_t length, size_t position)
{
    const size_t mixed = (length + 7) * 0x2F1B + (position + 1) * 0x4E35 + ((position * position) ^ length) * 0x61;
    return static_cast<char16_t>(0x8000 + mixed % 0x5000);
}

}  // namespace

CString& UnscrambleString(CString& out, const char16_t* scrambled)
{
    const size_t length = winx::WideLength(scrambled);
    std::u16string plain(length, u'\0');
    for (size_t i = 0; i < length; ++i)
        plain[i] = static_cast<char16_t>(scrambled[i] ^ ScrambleKey(length, i));
    plain.resize(std::char_traits<char16_t>::length(plain.c_str()));
    out = CString(std::move(plain));
    return out;
}
