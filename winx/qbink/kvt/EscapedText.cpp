#include "qbink/kvt/EscapedText.h"

#include <cstdint>

namespace kx::kvt {

namespace {

constexpr std::string_view kRunAlphabet =
    "#+*=9876543210ZYXWVUTSRQPONMLKJIHGFEDCBA-abcdefghijklmnopqrstuvwxyz()[]{}/|\\$%~^`";
static_assert(kRunAlphabet.size() == 81);
constexpr int kRunZero = 40;
constexpr size_t kPiece = 256;

bool isPlain(unsigned char b)
{
    if (b == ' ' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        return true;
    return std::string_view("#$%()*+-./;=?[\\]^{|}~`").find(char(b)) != std::string_view::npos;
}

// Characters that stay themselves inside a run.
bool isRunNeutral(char16_t c)
{
    return c == ' ' || c == '.' || c == ';' || c == '?';
}

int hexValue(unsigned char b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

}  // namespace

DecodedText decodeEscapedText(std::string_view escaped)
{
    enum class Mode { Plain, Escape, Run } mode = Mode::Plain;
    DecodedText out;
    std::u16string piece;
    uint32_t code = 0;
    int digits = 0;
    char16_t previous = 0;
    auto emit = [&](char16_t c) {
        piece += c;
        if (piece.size() == kPiece) {
            out.text += piece;
            piece.clear();
        }
    };
    for (const char ch : escaped) {
        const auto b = static_cast<unsigned char>(ch);
        if (b > 127 || !(isPlain(b) || b == '_' || b == '@' || b == ':'))
            continue;
        const char16_t c = b == '_' ? u' ' : char16_t(b);
        switch (mode) {
        case Mode::Plain:
            if (b == '@') {
                mode = Mode::Escape;
                code = 0;
                digits = 0;
            } else {
                emit(c);
            }
            break;
        case Mode::Escape:
            if (const int v = hexValue(b); v >= 0) {
                code = code * 16 + uint32_t(v);
                if (++digits == 4) {
                    previous = char16_t(code);
                    emit(previous);
                    mode = Mode::Run;
                }
            } else if (b == ':' && digits == 2) {
                previous = char16_t(code);
                emit(previous);
                mode = Mode::Plain;
            } else {
                out.result = -2;
                return out;  // the unfinished piece is dropped
            }
            break;
        case Mode::Run:
            if (isRunNeutral(c)) {
                emit(c);
            } else if (b == '@') {
                mode = Mode::Escape;
                code = 0;
                digits = 0;
            } else if (b == ':') {
                mode = Mode::Plain;
            } else {
                const auto position = int(kRunAlphabet.find(char(b)));
                previous = char16_t(previous + position - kRunZero);
                emit(previous);
            }
            break;
        }
    }
    out.text += piece;
    out.result = mode == Mode::Plain ? 0 : -1;
    return out;
}

}  // namespace kx::kvt
