#pragma once
// The 7-bit escape form of recognised words in the answer document: plain
// ASCII stays readable (a space becomes "_"), other characters are written
// as "@" and hexadecimal code units ("@2C:", "@4E00"), and runs of close
// characters as one-symbol steps from the previous one ("@4E00aB:"). The
// output has no "<", ">", "&", quote, apostrophe or space, so the answer
// needs no XML escaping.

#include <cstddef>
#include <cstdint>

namespace kvt {

class WordEscapeEncoder {
public:
    // Receives the output in chunks of at most kChunkSize bytes.
    using Output = void (*)(void* user, const char* bytes, size_t length);
    static constexpr size_t kChunkSize = 256;

    WordEscapeEncoder(Output output, void* user) : output_(output), user_(user) {}

    void Reset();
    void Feed(uint16_t character);
    // Closes an open escape and passes the last partial chunk on.
    void Finish();

    static bool IsSafe(uint32_t character);
    static bool IsNeutral(uint32_t character);

private:
    enum class Mode { Plain, CodePending, StepRun };

    void Put(char byte);
    void PutHex(uint32_t value, int digits);
    void PutLiteral(uint32_t character) { Put(character == ' ' ? '_' : char(character)); }
    void Flush();

    Output output_;
    void* user_;
    char chunk_[kChunkSize] = {};
    size_t fill_ = 0;
    Mode mode_ = Mode::Plain;
    uint32_t base_ = 0;
};

}  // namespace kvt
