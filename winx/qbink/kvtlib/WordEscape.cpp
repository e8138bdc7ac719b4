#include "WordEscape.h"

#include <cstring>
#include <string_view>

namespace kvt {

namespace {

// Position d + 40 is the symbol of a step of d.
constexpr std::string_view kSteps =
    "#+*=9876543210ZYXWVUTSRQPONMLKJIHGFEDCBA-abcdefghijklmnopqrstuvwxyz()[]{}/|\\$%~^`";
static_assert(kSteps.size() == 81);
constexpr int kMaxStep = 40;

int Distance(uint32_t a, uint32_t b)
{
    return a > b ? int(a - b) : int(b - a);
}

}  // namespace

bool WordEscapeEncoder::IsSafe(uint32_t c)
{
    if (c >= 128)
        return false;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    return std::strchr(" #$%()*+-./;=?[\\]^`{|}~", int(c)) != nullptr && c != 0;
}

bool WordEscapeEncoder::IsNeutral(uint32_t c)
{
    return c == ' ' || c == '.' || c == ';' || c == '?';
}

void WordEscapeEncoder::Reset()
{
    fill_ = 0;
    mode_ = Mode::Plain;
    base_ = 0;
}

void WordEscapeEncoder::Feed(uint16_t character)
{
    const uint32_t c = character;
    if (mode_ == Mode::CodePending) {
        if (base_ < 256 && (IsSafe(c) || Distance(c, base_) > kMaxStep)) {
            PutHex(base_, 2);
            Put(':');
            mode_ = Mode::Plain;
        } else {
            PutHex(base_, 4);
            mode_ = Mode::StepRun;
        }
    }
    if (mode_ == Mode::StepRun) {
        if (IsNeutral(c)) {
            PutLiteral(c);
            return;
        }
        if (IsSafe(c)) {
            Put(':');
            mode_ = Mode::Plain;
        } else {
            const int step = int(c) - int(base_);
            base_ = c;
            if (step >= -kMaxStep && step <= kMaxStep) {
                Put(kSteps[size_t(step + kMaxStep)]);
            } else {
                Put('@');
                mode_ = Mode::CodePending;
            }
            return;
        }
    }
    if (IsSafe(c)) {
        PutLiteral(c);
        return;
    }
    Put('@');
    base_ = c;
    mode_ = Mode::CodePending;
}

void WordEscapeEncoder::Finish()
{
    if (mode_ == Mode::StepRun) {
        Put(':');
    } else if (mode_ == Mode::CodePending) {
        PutHex(base_, base_ < 256 ? 2 : 4);
        Put(':');
    }
    mode_ = Mode::Plain;
    Flush();
}

void WordEscapeEncoder::Put(char byte)
{
    chunk_[fill_++] = byte;
    if (fill_ == kChunkSize)
        Flush();
}

void WordEscapeEncoder::PutHex(uint32_t value, int digits)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        Put(kHex[(value >> shift) & 0xF]);
}

void WordEscapeEncoder::Flush()
{
    if (fill_ > 0 && output_)
        output_(user_, chunk_, fill_);
    fill_ = 0;
}

}  // namespace kvt
