// The recognition library on random strokes and flags, loaded from a
// private engine folder with the real shape library and the fake text
// engine: document, text-only and shape sessions, any scale, strokes with
// hostile coordinates and flags, recognised and written.
//
// The text engine answers in one of three ways, chosen by the input's first
// byte: it finds nothing; it answers random blocks (stroke numbers outside
// the strokes given, up to 20 readings, unterminated words, up to 12
// characters with stroke lists of any length); or, as an oracle, it knows a
// few zigzag strokes and answers their true words, which the input then
// draws wherever it likes.
//
// Input: an engine byte, a session byte, a scale byte, then records of an id
// byte, a flag byte, a point count byte and that many points, each a mode
// byte followed by small steps (pen-like strokes) or absolute 32-bit values
// (hostile ones). In the oracle's runs an id below 16 draws known stroke
// id % 8 at the record's first point instead.

#include "testing/fakes/KvtFolder.h"
#include "testing/fakes/OracleSignature.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using coralink::testing::KvtFolder;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Long()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return int32_t(value);
    }
};

struct Engine {
    KvtFolder* folder = nullptr;
    KVT_CONTEXT context = nullptr;
};
Engine engines[3];

// Known stroke k: a zigzag of 4 + k teeth.
std::vector<KVT_POINT> KnownStroke(int32_t k, KVT_POINT at)
{
    std::vector<KVT_POINT> points;
    at = KVT_POINT{at.x & 0xFFFF, at.y & 0xFFFF};
    for (int32_t i = 0; i < 2 * (4 + k) + 1; ++i)
        points.push_back(KVT_POINT{at.x + i * 6, at.y + (i % 2) * 20});
    return points;
}

std::string OracleLexicon()
{
    std::string lexicon = "oracle\n";
    for (int32_t k = 0; k < 8; ++k) {
        std::vector<int32_t> xs, ys;
        for (const KVT_POINT& point : KnownStroke(k, KVT_POINT{0, 0}))
            xs.push_back(point.x * 2), ys.push_back(point.y * 2);
        char line[64];
        std::snprintf(line, sizeof line, "%llx 0 0 %d 0 w%d\n",
                      static_cast<unsigned long long>(coralink::testing::OracleSignature(xs, ys)), k, k);
        lexicon += line;
    }
    return lexicon;
}

std::string RandomLexicon()
{
    std::mt19937 random(7);
    auto pick = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    auto numbers = [&](int32_t most) {
        const int32_t count = pick(0, most);
        if (count == 0)
            return std::string("-");
        std::string list;
        for (int32_t i = 0; i < count; ++i)
            list += (i ? "," : "") + std::to_string(pick(-3, 200));
        return list;
    };
    std::string lexicon = "canned\ncycle\n";
    for (int32_t s = 0; s < 300; ++s) {
        lexicon += "session\n";
        for (int32_t b = pick(0, 4); b > 0; --b) {
            lexicon += "block " + std::to_string(pick(-200, 200));
            const int32_t x = pick(-32768, 32767), y = pick(-32768, 32767), same = pick(0, 3) == 0;
            for (int32_t c = 0; c < 4; ++c)
                lexicon += " " + std::to_string(same ? x : pick(-32768, 32767)) + " " +
                           std::to_string(same ? y : pick(-32768, 32767));
            lexicon += "\n";
            for (int32_t a = pick(0, 20); a > 0; --a)
                lexicon += "alt " + std::to_string(pick(-100, 100)) + " " + std::string(size_t(pick(1, 100)), char('a' + pick(0, 25))) + " " + numbers(140) + "\n";
            if (pick(0, 2) == 0) {
                lexicon += "characters " + std::to_string(pick(-2, 12));
                for (int32_t c = pick(0, 12); c > 0; --c)
                    lexicon += " " + numbers(300);
                lexicon += "\n";
            }
            if (pick(0, 5) == 0)
                lexicon += "alternatives " + std::to_string(pick(-5, 40)) + "\n";
        }
    }
    return lexicon;
}

int32_t KeepGoing(KVT_PROGRESS* progress)
{
    return progress->size == int32_t(sizeof(KVT_PROGRESS)) ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const std::string lexicons[3] = {"lexicon", RandomLexicon(), OracleLexicon()};
    for (int32_t i = 0; i < 3; ++i) {
        engines[i].folder =
            new KvtFolder(KvtFolder::Files{KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, lexicons[i].c_str()});
        if (engines[i].folder->createContext(&engines[i].context) != KVT_OK)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const int32_t engine = in.Byte() % 3;
    const bool oracle = engine == 2;
    KvtFolder* folder = engines[engine].folder;
    KVT_CONTEXT context = engines[engine].context;
    static const uint32_t kFlags[] = {0, 0x2, 0x4, 0x10, 0x14, 0x1, 0x1004};
    const uint8_t kind = in.Byte();
    const uint32_t flags = kind < 7 * 32 ? kFlags[kind % 7] : uint32_t(in.Long());
    KVT_SESSION session = nullptr;
    if (folder->openSession(context, &session, flags) != KVT_OK)
        return 0;
    folder->setExtraSessionParameters(session, KVT_PARAMETER_SCALE, in.Byte(), 0);
    folder->setExtraSessionParameters(session, KVT_PARAMETER_PROGRESS, reinterpret_cast<intptr_t>(&KeepGoing), 0);
    std::vector<std::vector<KVT_POINT>> strokes;
    while (in.More() && strokes.size() < 64) {
        const int32_t id = in.Byte();
        const int32_t strokeFlags = in.Byte();
        const size_t count = in.Byte();
        std::vector<KVT_POINT> points;
        KVT_POINT at{int32_t(in.Byte()) * 8, int32_t(in.Byte()) * 8};
        for (size_t i = 0; i < count && in.More(); ++i) {
            const uint8_t mode = in.Byte();
            if (mode < 240) {
                // Wrapping steps: hostile absolute points may sit at the limits.
                at.x = int32_t(uint32_t(at.x) + uint32_t(int32_t(int8_t(in.Byte()))));
                at.y = int32_t(uint32_t(at.y) + uint32_t(int32_t(int8_t(in.Byte()))));
            } else {
                at = KVT_POINT{in.Long(), in.Long()};
            }
            points.push_back(at);
        }
        if (oracle && id < 16 && !points.empty())
            points = KnownStroke(id % 8, points.front());
        strokes.push_back(std::move(points));
        const KVT_STROKE stroke{id, int32_t(strokes.back().size()), strokeFlags & 7, strokeFlags >> 5,
                                strokeFlags & 0x3, strokeFlags, id, strokes.back().data()};
        const int32_t added = folder->addStroke(session, &stroke);
        if (added != KVT_OK && added != KVT_ERROR_ARGUMENT)
            std::abort();
    }
    if (flags & KVT_SESSION_SHAPES)
        folder->setExtraSessionParameters(session, KVT_PARAMETER_SHAPE_UNITS, 1, 0);
    const char* answer = nullptr;
    const int32_t result = folder->recognize(session, &answer);
    if (result == KVT_OK && answer && std::strncmp(answer, "<KVT_RESULT", 11) != 0)
        std::abort();
    if (folder->closeSession(session) != KVT_OK)
        std::abort();
    return 0;
}
