#include "qbink/kx/TextFormat.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace kx {

namespace {

// When the measure fails, a buffer of this size is tried.
constexpr int kFallbackSize = 200;

}  // namespace

std::string format(const char* formatText, ...)
{
    if (!formatText)
        return {};
    va_list arguments;
    va_start(arguments, formatText);
    va_list measureArguments;
    va_copy(measureArguments, arguments);
    const int measured = std::vsnprintf(nullptr, 0, formatText, measureArguments);
    va_end(measureArguments);

    std::string text;
    try {
        const int size = measured < 1 ? kFallbackSize : measured + 1;
        text.resize(static_cast<size_t>(size));
        const int written = std::vsnprintf(text.data(), text.size(), formatText, arguments);
        if (written < 0)
            text.clear();
        else
            text.resize(static_cast<size_t>(written < size ? written : size - 1));
    } catch (const std::bad_alloc&) {
        text.clear();
    }
    va_end(arguments);
    return text;
}

std::string fixedText(double value)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("nan");
}

}  // namespace kx
