// The recognition answer parser with the words-store builders and a shape
// collector: any bytes, no crash, no leak.
#include "qbink/kvt/KvtAnswer.h"
#include "qbink/kvt/WordsStore.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class Shapes final : public kx::kvt::KvtModelBuilder {
public:
    kx::kvt::KvtLineBuilder* BeginLine(int32_t) override { return nullptr; }
    kx::kvt::KvtShapeBuilder* BeginShape(int32_t, int32_t) override
    {
        builder.Aim(&record);
        return &builder;
    }
    kx::kvt::ShapeRecord record;
    kx::kvt::ShapeBuilder builder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kx::kvt::WordsStore store;
    kx::kvt::WordsStoreAnswer answer{&store, {}};
    kx::kvt::WordsStoreAnswerBuilder words(answer);
    (void)kx::kvt::KvtAnswerParser(&words).parse(text);
    Shapes shapes;
    (void)kx::kvt::KvtAnswerParser(&shapes).parse(text);
    return 0;
}
