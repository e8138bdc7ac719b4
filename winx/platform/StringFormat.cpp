// Placeholder until the formatter lands: copies the format unchanged.
#include "platform/String.h"

namespace winx {

int FormatWideInto(char16_t* dest, size_t room, const char16_t* format, va_list)
{
    const size_t n = WideLength(format);
    if (n > room) return -1;
    std::char_traits<char16_t>::copy(dest, format, n);
    if (n < room) dest[n] = 0;
    return static_cast<int>(n);
}

std::u16string FormatWide(const char16_t* format, va_list) { return format ? format : u""; }
std::u16string FormatWideArgs(const char16_t* format, ...) { return format ? format : u""; }
std::string FormatNarrow(const char* format, va_list) { return format ? format : ""; }
std::string FormatNarrowArgs(const char* format, ...) { return format ? format : ""; }

}  // namespace winx
