// The recognition library on random strokes and flags, loaded from a
// private engine folder with the real shape library and the fake text
// engine: document, text-only and shape sessions, any scale, strokes with
// hostile coordinates and flags, recognised and written.
//
// Input: a session byte, a scale byte, then records of an id byte, a flag
// byte, a point count byte and that many points, each a mode byte followed
// by small steps (pen-like strokes) or absolute 32-bit values (hostile ones).

#include "testing/fakes/KvtFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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

KvtFolder* folder = nullptr;
KVT_CONTEXT context = nullptr;

int32_t KeepGoing(KVT_PROGRESS* progress)
{
    return progress->size == int32_t(sizeof(KVT_PROGRESS)) ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new KvtFolder(KvtFolder::Files{KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, "lexicon"});
    if (folder->createContext(&context) != KVT_OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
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
