// The shape library on random strokes and flags: strokes added with random
// flags, finalized and aligned, every answer handed out, copied and written
// as XML, and each stroke also read as a drawn outline.
//
// Input: a property byte, then records of two flag bytes, a point count
// byte and that many x, y pairs of 16 bits (small steps or absolute values,
// so strokes are both pen-like and hostile).

#include "qbink/include/VellShape2Api.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int16_t Word()
    {
        const uint16_t low = Byte();
        return int16_t(uint16_t(low | (uint16_t(Byte()) << 8)));
    }
};

void HandOutEverything(Shaper* shaper)
{
    const int32_t shapes = GetShapeNum(shaper);
    for (int32_t s = 0; s < shapes; ++s) {
        Shape* shape = GetShapeAt(shaper, uint16_t(s));
        if (!shape)
            std::abort();
        for (int32_t a = 0; a < GetShapeAnswerNum(shape); ++a) {
            ShapeAnswer* answer = CreateShapeAnswerAt(shape, a);
            if (!answer)
                continue;
            SetXMLforShapeAnswer(shaper, answer, s);
            if (answer->text && std::strlen(answer->text) >= answer->textCapacity)
                std::abort();
            ShapeAnswer* copy = CopyVSAnswer(answer);
            if (copy && copy->text)
                std::abort();
            DestroyShapeAnswer(copy);
            DestroyShapeAnswer(answer);
        }
    }
}

// Every table record's text, offsets and cells are consistent; every
// entry's table number and the disposition words can be read.
void CheckTables(Shaper* shaper)
{
    uint16_t count = 0;
    const TableRecord* tables = GetTable(shaper, &count);
    if (count > 0 && !tables)
        std::abort();
    for (uint16_t t = 0; t < count; ++t) {
        const TableRecord& table = tables[t];
        if (!table.valid)
            continue;
        if (table.cellCount <= 0 || !table.cells || !table.offsets)
            std::abort();
        for (int32_t k = 0; k < table.cellCount; ++k)
            if (!table.cells[k].text || std::strlen(table.cells[k].text) >= TableCellClosingAt ||
                std::strlen(table.cells[k].text + TableCellClosingAt) >= TableCellTextSize - TableCellClosingAt)
                std::abort();
        if (!table.text)
            continue;
        if (std::strlen(table.text) != size_t(table.textLength) || table.offsets[0] != 0 ||
            table.offsets[table.cellCount + 1] != uint32_t(table.textLength))
            std::abort();
        for (int32_t k = 0; k <= table.cellCount; ++k)
            if (table.offsets[k] > table.offsets[k + 1])
                std::abort();
    }
    for (uint16_t i = 0; i < 33; ++i)
        if (GetStrokeTable(shaper, i) < -2)
            std::abort();
    if (const auto* words = reinterpret_cast<const uint32_t*>(GetpDisposition(shaper)))
        if (words[0] != 0)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    Shaper* shaper = InitShaper();
    if (!shaper)
        return 0;
    const uint8_t properties = in.Byte();
    const int32_t resolution = int32_t(int8_t(properties));
    SetShaperProperty(shaper, &resolution, 2);
    const int32_t origin[2] = {properties & 1 ? INT32_MAX : 0, properties & 2 ? INT32_MIN : 0};
    SetShaperProperty(shaper, origin, 1);
    const uint16_t option = properties & 4;
    SetShaperProperty(shaper, &option, 3);
    uint16_t id = 0;
    while (in.More()) {
        const uint32_t flags = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8;
        const size_t count = in.Byte();
        std::vector<ShapePoint> points;
        ShapePoint p{0, 0};
        for (size_t i = 0; i < count && in.More(); ++i) {
            const int16_t x = in.Word(), y = in.Word();
            // Odd words are steps from the last point, even ones absolute.
            p = (x & 1) ? ShapePoint{int16_t(p.x + (x >> 9)), int16_t(p.y + (y >> 9))} : ShapePoint{x, y};
            points.push_back(p);
        }
        if (points.empty())
            continue;
        const ShaperStroke stroke{id++, 0, uint32_t(points.size()), points.data(), int16_t(flags >> 12), 0};
        if (flags & 0x8000)
            AddStroke2Shaper(shaper, uint16_t(points.size()), points.data(), flags & 0x1FF);
        else
            AddStroke2ShaperEx(shaper, &stroke, flags & 0x1FF);
        ShapeAnswer outline;
        std::memset(&outline, 0, sizeof outline);
        if (StrokeToShapeAnswer(&outline, &stroke))
            SetXMLforShapeAnswer(shaper, &outline, id);
        ClearShapeAnswer(&outline);
        if (flags & 0x4000)
            HandOutEverything(shaper);
        if ((flags & 0x2000) && (flags & 0x800)) {
            // A table run, then the shapes it borrowed are freed.
            ApplyVellAlignEx(shaper, 0x210);
            CheckTables(shaper);
            ClearShaperOutput(shaper);
            GenerateTablesXML(shaper);
            CheckTables(shaper);
        }
    }
    FinalizeShapesEx(shaper, 0x210);
    HandOutEverything(shaper);
    CheckTables(shaper);
    GenerateTablesXML(shaper);
    CheckTables(shaper);
    GenerateTablesXML(shaper);
    CheckTables(shaper);
    int32_t n = 0;
    for (const double* out = GetFirstStrokeFromOut(shaper, &n); out; out = GetNextStrokeFromOut(shaper, &n))
        GetCurrIndexesFromOut(shaper, &n);
    DestroyShaper(shaper);
    return 0;
}
