// The library frame: start and stop, the allocator table, the per-thread last
// error, the version record, the bounded formatter and the diagnostic log.

#include "mail/ImaInternal.h"

#include "platform/Clock.h"
#include "platform/System.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {

IMAAPI IMAINIT _imainit = {ImaMemAlloc, ImaMemRealloc, ImaMemFree};

}

namespace ima {

namespace {

thread_local unsigned t_lastError = IMA_OK;
// The generator of the runtime this library's formats come from: every thread
// starts from seed 1; ImaInitialize reseeds the calling thread.
thread_local uint32_t t_randomSeed = 1;

bool g_started = false;
IMAHOOKS g_hooks{};

// The log's destinations.
enum : unsigned { kLogFile = 1, kLogDebugger = 2, kLogStdout = 4 };
unsigned g_logMode = 0;
FILE* g_logFile = nullptr;

constexpr uint32_t kMajor = 1;
constexpr uint32_t kMinor = 0;
constexpr uint32_t kBuild = 94;

// ---- The formatter ---------------------------------------------------------

// Collects output up to the buffer's size and counts everything.
class CSink {
public:
    CSink(char* buffer, unsigned size) : m_buffer(buffer), m_size(size) {}
    void Put(char c)
    {
        if (m_count < m_size) {
            m_buffer[m_count] = c;
        }
        ++m_count;
    }
    void Put(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            Put(text[i]);
        }
    }
    void Pad(char c, int count)
    {
        for (int i = 0; i < count; ++i) {
            Put(c);
        }
    }
    size_t Count() const { return m_count; }

private:
    char* m_buffer;
    unsigned m_size;
    size_t m_count = 0;
};

struct Spec {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool hash = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    int longness = 0;
};

void PutNumber(CSink& sink, const Spec& spec, uint64_t value, bool negative, unsigned base, bool upper,
               bool alternate)
{
    const char* digitsOf = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int count = 0;
    do {
        digits[count++] = digitsOf[value % base];
        value /= base;
    } while (value != 0);
    if (spec.precision == 0 && count == 1 && digits[0] == '0') {
        count = 0;
    }
    const int precision = spec.precision > count ? spec.precision : count;
    char prefix[3] = {};
    int prefixLength = 0;
    if (negative) {
        prefix[prefixLength++] = '-';
    } else if (spec.plus && base == 10) {
        prefix[prefixLength++] = '+';
    } else if (spec.blank && base == 10) {
        prefix[prefixLength++] = ' ';
    }
    if (alternate && spec.hash && base == 16 && !(count == 1 && digits[0] == '0')) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = upper ? 'X' : 'x';
    }
    int zeros = precision - count;
    if (alternate && spec.hash && base == 8 && zeros == 0 && !(count == 1 && digits[0] == '0')) {
        zeros = 1;
    }
    const int length = prefixLength + zeros + count;
    int padding = spec.width > length ? spec.width - length : 0;
    if (!spec.left && !(spec.zero && spec.precision < 0)) {
        sink.Pad(' ', padding);
        padding = 0;
    }
    sink.Put(prefix, static_cast<size_t>(prefixLength));
    if (!spec.left && padding > 0) {
        sink.Pad('0', padding);
        padding = 0;
    }
    sink.Pad('0', zeros);
    while (count > 0) {
        sink.Put(digits[--count]);
    }
    sink.Pad(' ', padding);
}

void PutText(CSink& sink, const Spec& spec, const char* text)
{
    if (!text) {
        text = "(null)";
    }
    size_t length = 0;
    while (text[length] && (spec.precision < 0 || length < static_cast<size_t>(spec.precision))) {
        ++length;
    }
    const int padding = spec.width > static_cast<int>(length) ? spec.width - static_cast<int>(length) : 0;
    if (!spec.left) {
        sink.Pad(' ', padding);
    }
    sink.Put(text, length);
    if (spec.left) {
        sink.Pad(' ', padding);
    }
}

int ReadCount(const char*& format, va_list& args)
{
    if (*format == '*') {
        ++format;
        return va_arg(args, int);
    }
    int value = 0;
    while (*format >= '0' && *format <= '9') {
        value = value * 10 + (*format++ - '0');
        if (value > 100000) {
            value = 100000;
        }
    }
    return value;
}

size_t FormatInto(CSink& sink, const char* format, va_list arguments)
{
    va_list args;
    va_copy(args, arguments);
    while (*format) {
        if (*format != '%') {
            sink.Put(*format++);
            continue;
        }
        const char* directive = format++;
        Spec spec;
        for (;; ++format) {
            if (*format == '-') {
                spec.left = true;
            } else if (*format == '+') {
                spec.plus = true;
            } else if (*format == ' ') {
                spec.blank = true;
            } else if (*format == '#') {
                spec.hash = true;
            } else if (*format == '0') {
                spec.zero = true;
            } else {
                break;
            }
        }
        spec.width = ReadCount(format, args);
        if (spec.width < 0) {
            spec.left = true;
            spec.width = -spec.width;
        }
        if (*format == '.') {
            ++format;
            spec.precision = ReadCount(format, args);
            if (spec.precision < 0) {
                spec.precision = -1;
            }
        }
        // Size letters: l and L read the platform's long integers; F and N
        // (far and near pointers) mean nothing here.
        for (;; ++format) {
            if (*format == 'l' || *format == 'L') {
                ++spec.longness;
            } else if (*format != 'F' && *format != 'N') {
                break;
            }
        }
        const char kind = *format ? *format++ : '\0';
        switch (kind) {
        case 'c':
            sink.Pad(' ', spec.left ? 0 : spec.width - 1);
            sink.Put(static_cast<char>(va_arg(args, int)));
            sink.Pad(' ', spec.left ? spec.width - 1 : 0);
            break;
        case 'd':
        case 'i': {
            const int64_t value = spec.longness ? va_arg(args, long long) : va_arg(args, int);
            const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            PutNumber(sink, spec, magnitude, value < 0, 10, false, false);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            const uint64_t value = spec.longness ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            const unsigned base = kind == 'o' ? 8 : kind == 'u' ? 10 : 16;
            PutNumber(sink, spec, value, false, base, kind == 'X', true);
            break;
        }
        case 'p': {
            Spec pointer = spec;
            pointer.precision = 8;
            PutNumber(sink, pointer, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false, 16, true, false);
            break;
        }
        case 's':
            PutText(sink, spec, va_arg(args, const char*));
            break;
        case 'n':
            if (int* count = va_arg(args, int*)) {
                *count = static_cast<int>(sink.Count());
            }
            break;
        case '%':
            sink.Put('%');
            break;
        default:
            // Not a directive of this formatter: written as it stands.
            sink.Put(directive, static_cast<size_t>(format - directive));
            if (!kind) {
                va_end(args);
                return sink.Count();
            }
            break;
        }
    }
    va_end(args);
    return sink.Count();
}

// ---- The log ---------------------------------------------------------------

bool OpenLog()
{
    if (g_logMode) {
        return true;
    }
    const char* target = std::getenv("IMA-LOG");
    if (!target) {
        return false;
    }
    if (target[0] == '#') {
        g_logMode = kLogStdout;
    } else if (target[0] == '*') {
        g_logMode = kLogDebugger;
    } else if ((g_logFile = std::fopen(target, "w")) != nullptr) {
        g_logMode = kLogFile;
    }
    return g_logMode != 0;
}

void CloseLog()
{
    if (g_logFile) {
        std::fclose(g_logFile);
        g_logFile = nullptr;
    }
    g_logMode = 0;
}

void WriteLogLine(const char* line)
{
    if (g_logMode & kLogDebugger) {
        // The bytes are 8-bit text of no declared charset: widened one by one.
        std::u16string wide;
        for (const char* p = line; *p; ++p) {
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
        }
        OutputDebugStringW(wide.c_str());
    }
    if (g_logMode & kLogStdout) {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    if ((g_logMode & kLogFile) && g_logFile) {
        std::fputs(line, g_logFile);
        std::fflush(g_logFile);
    }
}

void LogV(const char* format, va_list args)
{
    if (!format) {
        CloseLog();
        return;
    }
    if (!OpenLog()) {
        return;
    }
    char line[1022 + 2];
    va_list copy;
    va_copy(copy, args);
    int length = ImaFormatV(line, 1022, format, copy);
    va_end(copy);
    if (length >= 0) {
        line[length] = '\n';
        line[length + 1] = '\0';
        WriteLogLine(line);
        return;
    }
    for (unsigned size = 2048;; size *= 2) {
        char* big = static_cast<char*>(Alloc(size + 2));
        if (!big) {
            WriteLogLine("<<< TOO LONG STRING >>>\n");
            return;
        }
        va_copy(copy, args);
        length = ImaFormatV(big, size, format, copy);
        va_end(copy);
        if (length >= 0) {
            big[length] = '\n';
            big[length + 1] = '\0';
            WriteLogLine(big);
            Free(big);
            return;
        }
        Free(big);
        if (size > (1u << 30)) {
            WriteLogLine("<<< TOO LONG STRING >>>\n");
            return;
        }
    }
}

}  // namespace

volatile int32_t g_boundaryCounter = 0;
volatile int32_t g_messageIdCounter = 0;

unsigned Random()
{
    if (g_hooks.pfnRandom) {
        return g_hooks.pfnRandom() & 0x7FFF;
    }
    t_randomSeed = t_randomSeed * 214013u + 2531011u;
    return (t_randomSeed >> 16) & 0x7FFF;
}

void SeedRandom(uint32_t seed) { t_randomSeed = seed; }

uint32_t ProcessId() { return g_hooks.pfnProcessId ? g_hooks.pfnProcessId() : GetCurrentProcessId(); }

uint64_t SystemFileTime()
{
    constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    return kUnixEpochAsFileTime + static_cast<uint64_t>(winx::Clock().UnixTimeMs()) * 10000u;
}

uint32_t TickCount() { return GetTickCount(); }

char* CopyText(const char* text, unsigned length)
{
    char* copy = static_cast<char*>(Alloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

}  // namespace ima

using namespace ima;

extern "C" {

IMAAPI int ImaInitialize(const IMAINIT* table)
{
    if (g_started) {
        return Fail(IMA_ERR_STATE, 0);
    }
    g_started = true;
    ClearError();
    _imainit.pfnAlloc = table && table->pfnAlloc ? table->pfnAlloc : ImaMemAlloc;
    _imainit.pfnRealloc = table && table->pfnRealloc ? table->pfnRealloc : ImaMemRealloc;
    _imainit.pfnFree = table && table->pfnFree ? table->pfnFree : ImaMemFree;
    if (!ImaRegisterStdHeaderFields() || !ImaRegisterStdContentTypes() || !ImaRegisterStdContentXfers() ||
        !ImaRegisterStdContentDisps() || !ImaRegisterStdCharsets()) {
        const unsigned error = ImaGetLastError();
        ImaTerminate();
        return Fail(error, 0);
    }
    // Counters start again with the library, so a session's boundaries and
    // Message-IDs do not depend on what earlier sessions composed.
    g_boundaryCounter = 0;
    g_messageIdCounter = 0;
    SeedRandom(TickCount());
    return 1;
}

IMAAPI int ImaTerminate(void)
{
    if (!g_started) {
        return 1;
    }
    EmptyAllRegistries();
    g_started = false;
    return 1;
}

IMAAPI int ImaSetHooks(const IMAHOOKS* hooks)
{
    g_hooks = hooks ? *hooks : IMAHOOKS{};
    return 1;
}

IMAAPI int ImaGetVersion(IMAVER* ver)
{
    if (!ver) {
        return 0;
    }
    ver->major = kMajor;
    ver->minor = kMinor;
    ver->build = kBuild;
    ImaFormat(ver->szBanner, 64, "QBImaDLL %u.%u.%u", kMajor, kMinor, kBuild);
    ver->szBanner[63] = '\0';
    return 1;
}

IMAAPI unsigned ImaSetLastError(unsigned code)
{
    t_lastError = code;
    return code;
}

IMAAPI unsigned ImaGetLastError(void) { return t_lastError; }

IMAAPI void* ImaMemAlloc(size_t cb, int fZero)
{
    return fZero ? std::calloc(1, cb ? cb : 1) : std::malloc(cb ? cb : 1);
}

IMAAPI void* ImaMemRealloc(void* pv, size_t cb) { return std::realloc(pv, cb ? cb : 1); }

IMAAPI void ImaMemFree(void* pv) { std::free(pv); }

IMAAPI int ImaFormatV(char* buffer, unsigned size, const char* format, va_list args)
{
    if (!buffer || !format) {
        return -1;
    }
    CSink sink(buffer, size);
    va_list copy;
    va_copy(copy, args);
    const size_t length = FormatInto(sink, format, copy);
    va_end(copy);
    if (length + 1 > size) {
        return -1;
    }
    buffer[length] = '\0';
    return static_cast<int>(length);
}

IMAAPI int ImaFormat(char* buffer, unsigned size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = ImaFormatV(buffer, size, format, args);
    va_end(args);
    return length;
}

IMAAPI void ImaLogV(const char* format, va_list args) { LogV(format, args); }

IMAAPI void ImaLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

IMAAPI void ImaAssert(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (format) {
        LogV(format, args);
    }
    va_end(args);
    // The simple system beep has no counterpart on this platform.
}

}  // extern "C"
