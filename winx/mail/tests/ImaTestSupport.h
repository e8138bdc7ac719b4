#pragma once
// What the mail library's tests share: a started library per test, a line
// reader over a text held in memory, fixed process id and random numbers,
// and the library's texts held in std::string.

#include "mail/QBImaDLL.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace imatest {

// Starts the library before each test and stops it afterwards.
class CImaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ImaInitialize(nullptr), 1);
    }
    void TearDown() override
    {
        ImaSetHooks(nullptr);
        ImaTerminate();
    }
};

// Cuts a text into lines the way the program's own readers do: each line
// runs up to and including its CR LF, or to the end of the data.
struct LineReader {
    std::string_view text;
    size_t position = 0;

    static const char* Next(unsigned* length, void* context)
    {
        auto* reader = static_cast<LineReader*>(context);
        if (reader->position >= reader->text.size()) {
            return nullptr;
        }
        const char* begin = reader->text.data() + reader->position;
        const size_t left = reader->text.size() - reader->position;
        const char* crlf = ImaFindCRLF(begin, static_cast<unsigned>(left));
        const size_t lineLength = crlf ? static_cast<size_t>(crlf + 2 - begin) : left;
        reader->position += lineLength;
        *length = static_cast<unsigned>(lineLength);
        return begin;
    }
};

struct MessageDeleter {
    void operator()(IMM* pimm) const { ImaDestroyMessage(pimm); }
};
using MessagePtr = std::unique_ptr<IMM, MessageDeleter>;

inline MessagePtr Parse(std::string_view text, uint32_t flags = 0)
{
    LineReader reader{text};
    return MessagePtr(ImaCreateMessage(flags, LineReader::Next, &reader));
}

// Takes a text the library allocated and frees it.
inline std::string Take(char* text)
{
    std::string copy = text ? text : "";
    ImaMemFree(text);
    return copy;
}

inline std::string Content(const HDR* phdr)
{
    return phdr->pbContent ? std::string(static_cast<const char*>(phdr->pbContent), phdr->cbContent) : std::string();
}

// Fixed process id and random numbers, so that boundaries and Message-IDs
// repeat from run to run.
inline uint32_t FixedProcessId() { return 0x1234; }
inline unsigned FixedRandom() { return 4242; }
inline void UseFixedHooks()
{
    static const IMAHOOKS hooks{FixedProcessId, FixedRandom};
    ImaSetHooks(&hooks);
}

// Replaces TZ for the length of a scope.
class CTimeZone {
public:
    explicit CTimeZone(const char* zone);
    ~CTimeZone();
    CTimeZone(const CTimeZone&) = delete;
    CTimeZone& operator=(const CTimeZone&) = delete;

private:
    std::string m_previous;
    bool m_had;
};

inline CTimeZone::CTimeZone(const char* zone)
{
    const char* previous = std::getenv("TZ");
    m_had = previous != nullptr;
    m_previous = previous ? previous : "";
    setenv("TZ", zone, 1);
    tzset();
}

inline CTimeZone::~CTimeZone()
{
    if (m_had) {
        setenv("TZ", m_previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace imatest
