#include "qbink/ink/tests/PenFiles.h"

#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/import/PenImport.h"
#include "qbink/ink/QBInkParser.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"
#include "testing/HersheyFont.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

namespace {

using namespace pentest;
using kx::ink::InkData;
using kx::ink::InkPoint;

// An import read back from its enveloped RMP.
struct Imported {
    bool ok = false;
    std::string error;  // "<code> <text>"
    size_t outputBytes = 0;
    std::unique_ptr<InkData> ink = InkData::create();
    kx::ink::InkMessage message;

    Imported(std::string_view kind, kx::io::Stream& in)
    {
        kx::io::MemFile out;
        ok = kx::ink::importPenFile(kind, in, out);
        outputBytes = out.content().size();
        if (!ok) {
            error = std::to_string(kx::lastError()->code) + " " + kx::lastError()->message;
            return;
        }
        message.ink = ink.get();
        kx::io::MemReader back(out.content());
        EXPECT_TRUE(kx::ink::RmpReader(back, true).read(message, nullptr));
    }

    // Strokes as "x,y,p x,y,p|..." for comparison.
    std::string Points() const
    {
        std::string text;
        for (int32_t i = 0; i < ink->strokeCount(); ++i) {
            for (const InkPoint& p : InkData::points(ink->stroke(i)))
                text += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.pressure) + " ";
            text += "|";
        }
        return text;
    }
};

Imported Import(std::string_view kind, const std::string& bytes)
{
    kx::io::MemReader in(bytes);
    return Imported(kind, in);
}

// Reads from its bytes and then fails.
class FailingStream final : public kx::io::Stream {
public:
    explicit FailingStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool reset() override { return false; }
    int32_t read(void* buffer, int32_t count) override
    {
        if (m_bytes.empty())
            return -1;
        const size_t n = std::min(m_bytes.size(), size_t(count));
        std::memcpy(buffer, m_bytes.data(), n);
        m_bytes.erase(0, n);
        return int32_t(n);
    }
    int32_t write(const void*, int32_t) override { return -1; }

private:
    std::string m_bytes;
};

std::string Header() { return DigiMemoFile(100, 100, {}); }

TEST(PenImportTest, EveryErrorOfTheTableWithItsText)
{
    struct Case { const char* kind; std::string bytes; const char* error; };
    std::string badId = Header();
    badId[7] = 'X';
    std::string badVersion = Header();
    badVersion[32] = 2;
    const std::string waltop = WaltopHeader(1000, 1000, 255);
    std::string badMagic = waltop;
    badMagic[0] = 'V';
    std::string badWaltopVersion = waltop;
    badWaltopVersion[6] = 2;
    const Case cases[] = {
        {"dhw", badId, "2 DigiMemo ID string not found"},
        {"dhw", badVersion, "4 unsupported DigiMemo format version"},
        {"dhw", Header() + "\x81\x89", "6 invalid DigiMemo ink data"},
        {"dhw", Header() + "\x81\x01\x02\x83", "6 invalid DigiMemo ink data"},
        {"dhw", DigiMemoFile(0, 100, {}), "6 invalid DigiMemo ink data"},
        {"dhw", "", "3 DigiMemo content not finished"},
        {"dhw", Header().substr(0, 35), "3 DigiMemo content not finished"},
        {"dhw", Header() + "\x81\x01\x02", "3 DigiMemo content not finished"},
        {"dhw", Header() + "\x88", "3 DigiMemo content not finished"},
        {"top", waltop.substr(0, 31), "2 Cannot read Waltop file header"},
        {"top", badMagic, "2 Waltop magic string not found"},
        {"top", badWaltopVersion, "4 Waltop format version not supported"},
        {"top", WaltopHeader(0, 1000, 255), "6 Waltop input area width is not valid"},
        {"top", WaltopHeader(1000, 1000, 0), "6 Waltop input pressure maximum is not valid"},
        {"top", WaltopHeader(1000, 1000, 255, 31), "6 Waltop header size is not valid"},
        {"top", WaltopHeader(1000, 1000, 255, 40).substr(0, 36), "3 Waltop header unfinished"},
        {"top", waltop + std::string(7, '\0'), "3 Waltop data unfinished"},
        {"xyz", "", "5 unknown pen file kind"},
    };
    for (const Case& c : cases) {
        const Imported imported = Import(c.kind, c.bytes);
        EXPECT_FALSE(imported.ok) << c.error;
        EXPECT_EQ(imported.error, c.error);
        EXPECT_EQ(imported.outputBytes, 0u) << c.error;  // a failed import writes nothing
    }
    FailingStream digiMemo(Header().substr(0, 10));
    EXPECT_EQ(Imported("dhw", digiMemo).error, "1 DigiMemo read failure");
    FailingStream waltopData(waltop + std::string(12, '\0'));
    EXPECT_EQ(Imported("top", waltopData).error, "1 Waltop format read failure");
}

TEST(PenImportTest, DigiMemoStrokesPensAndPage)
{
    const Imported empty = Import("dhw", Header());
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.ink->strokeCount(), 0);
    EXPECT_EQ(empty.message.sizeHor, 2560);
    EXPECT_EQ(empty.message.sizeVer, 80);

    // Points while the pen is up are skipped; a second pen-down starts a
    // new stroke; strokes of one colour share their pen.
    std::string file = Header() + std::string("\x01\x00\x01\x00", 4);
    file += "\x85";  // down, colour index 2
    file += std::string("\x0A\x00\x0A\x00\x14\x00\x14\x00", 8);
    file += "\x85";
    file += std::string("\x1E\x00\x1E\x00", 4);
    file += "\x84";
    const Imported imported = Import("dhw", file);
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.Points(), "256,2304,255 512,2048,255 |768,1792,255 |");
    ASSERT_EQ(imported.ink->penCount(), 1);
    EXPECT_EQ(imported.ink->pen(0).colour, 0x0000FF);
    EXPECT_EQ(imported.ink->pen(0).type, kx::ink::BrushType::Pencil);
    EXPECT_EQ(imported.ink->pen(0).width, 4);
    EXPECT_EQ(imported.message.sizeVer, 2304 + 80);
    EXPECT_EQ(imported.message.gridHor, 0);
    EXPECT_EQ(imported.message.paperColour, 0xFFFFCC);
}

TEST(PenImportTest, WaltopJumpsAndLongStrokes)
{
    std::string file = WaltopHeader(1000, 800, 300);
    PutWaltopRecord(file, 0x05, 900, 1001, 10);  // outside the area: dropped
    PutWaltopRecord(file, 0x05, 100, 100, 299);
    PutWaltopRecord(file, 0x05, 100, 201, 400);  // jumps by 101 > 100: dropped, the stroke stays open
    PutWaltopRecord(file, 0x05, 150, 150, 400);  // above the maximum: 255
    PutWaltopRecord(file, 0x01, 0, 0, 0);        // lifted
    for (int i = 0; i < 700; ++i)                // across the 4092-byte pieces
        PutWaltopRecord(file, 0x05, 10, unsigned(i), 256);
    const Imported imported = Import("top", file);
    ASSERT_TRUE(imported.ok) << imported.error;
    ASSERT_EQ(imported.ink->strokeCount(), 2);
    const auto first = InkData::points(imported.ink->stroke(0));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].x, 256);
    EXPECT_EQ(first[0].y, RoundedMulDiv(700, 2560, 1000));
    EXPECT_EQ(first[0].pressure, RoundedMulDiv(299, 255, 300));
    EXPECT_EQ(first[1].pressure, 255);
    EXPECT_EQ(imported.ink->stroke(1).count, 700);
    EXPECT_EQ(InkData::points(imported.ink->stroke(1))[1].pressure, RoundedMulDiv(256, 255, 300));
    EXPECT_EQ(imported.message.sizeVer, RoundedMulDiv(790, 2560, 1000) + 80);
}

TEST(PenImportTest, PenFileStrokesNeedMatchingLists)
{
    const PenFileLayout layout;
    struct Case { const char* name; std::string content; size_t strokes; };
    const Case cases[] = {
        {"five X, four Y", "<Stroke><X>1 2 3 4 5</X><Y>1 2 3 4</Y></Stroke>", 0},
        {"three F for five points", "<Stroke><X>1 2 3 4 5</X><Y>1 2 3 4 5</Y><F>1 2 3</F></Stroke>", 0},
        {"matching lists", "<Stroke><X>1 2 3 4 5</X><Y>1 2 3 4 5</Y><F>1 2 3 4 5</F></Stroke>", 1},
    };
    for (const Case& c : cases) {
        const Imported imported = Import("pen", PenFile(layout, c.content));
        ASSERT_TRUE(imported.ok) << c.name;
        EXPECT_EQ(size_t(imported.ink->strokeCount()), c.strokes) << c.name;
    }
    std::string notDrawing = PenFile(layout, "<Stroke><X>1</X><Y>1</Y></Stroke>");
    notDrawing.replace(notDrawing.find("drawing"), 7, "text");
    EXPECT_EQ(Import("pen", notDrawing).ink->strokeCount(), 0);
    const Imported foreign = Import("pen", "<html><body>not a pen file</body></html>");
    ASSERT_TRUE(foreign.ok);
    EXPECT_EQ(foreign.ink->strokeCount(), 0);
}

TEST(PenImportTest, PagesOfVersionTwoLieBelowEachOther)
{
    const std::string page =
        "<Page><Paper left=\"0\" top=\"0\" width=\"1000\" height=\"1500\"/><Area name=\"a\">"
        "<Stroke><X>100</X><Y>100</Y></Stroke></Area></Page>";
    const Imported imported = Import(
        "pen", "<Doc version=\"2.0\"><AreasInfo><AreaInfo name=\"a\" left=\"0\" top=\"0\"/></AreasInfo><Pages>" +
                   page + page + "</Pages></Doc>");
    ASSERT_TRUE(imported.ok);
    EXPECT_EQ(imported.message.sizeVer, 7680);
    ASSERT_EQ(imported.ink->strokeCount(), 2);
    EXPECT_EQ(imported.ink->stroke(1).points[0].y - imported.ink->stroke(0).points[0].y, 3840);
}

std::string CompressedLayer(const std::string& fragment, const std::string& lengthText)
{
    uLongf size = compressBound(fragment.size());
    std::string compressed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
                       reinterpret_cast<const Bytef*>(fragment.data()), fragment.size()), Z_OK);
    compressed.resize(size);
    CBuffer base64;
    Base64Encode(compressed.data(), UINT(compressed.size()), base64);
    std::string text(reinterpret_cast<const char*>(base64.GetData()), base64.GetSize());
    // Line breaks, as the devices write them, are skipped.
    text.insert(text.size() / 2, "\r\n ");
    return "<Layers compressed=\"True\" length=\"" + lengthText + "\">" + text + "</Layers>";
}

TEST(PenImportTest, CompressedLayersAndTheirLimits)
{
    const PenFileLayout layout;
    const std::string strokes = "<Area name=\"a\"><Stroke><X>50 60</X><Y>70 80</Y></Stroke></Area>";
    const std::string fragment = strokes;
    const std::string size = std::to_string(fragment.size());
    auto file = [&](const std::string& layer) {
        return PenFile(layout, "</Area>" + layer + "<Area name=\"a\">");
    };
    const Imported layered = Import("pen", file(CompressedLayer(fragment, size)));
    ASSERT_TRUE(layered.ok) << layered.error;
    ASSERT_EQ(layered.ink->strokeCount(), 1);
    EXPECT_EQ(layered.ink->stroke(0).points[0].x, PenFileInk(50, 30, 10, 640));

    struct Case { const char* name; std::string layer; };
    const Case hostile[] = {
        {"negative length", CompressedLayer(fragment, "-1")},
        {"2 GiB", CompressedLayer(fragment, "2147483648")},
        {"beyond what zlib can expand", CompressedLayer(fragment, std::to_string(64 << 20))},
        {"a layer in a layer", CompressedLayer(CompressedLayer(fragment, size), "4096")},
        {"no zlib stream", "<Layers compressed=\"True\" length=\"10\">bm90IHpsaWI=</Layers>"},
    };
    for (const Case& c : hostile) {
        const Imported imported = Import("pen", file(c.layer));
        EXPECT_FALSE(imported.ok) << c.name;
        EXPECT_EQ(imported.error.substr(0, 2), "6 ") << c.name << ": " << imported.error;
    }
    // A shorter stream than declared is read as far as it goes.
    const Imported longer = Import("pen", file(CompressedLayer(fragment, std::to_string(fragment.size() + 50))));
    EXPECT_TRUE(longer.ok);
    EXPECT_EQ(longer.ink->strokeCount(), 1);
}

TEST(PenImportTest, HostileCoordinatesAreClamped)
{
    const PenFileLayout layout;
    const Imported imported =
        Import("pen", PenFile(layout, "<Stroke width=\"99999999\"><X>2147483647 -1e300 nan</X><Y>1 2 3</Y>"
                                      "<F>1000 -5 7</F></Stroke>"));
    ASSERT_TRUE(imported.ok);
    EXPECT_EQ(imported.Points(), "4194303,84,255 -4194303,88,0 0,92,15 |");
    EXPECT_EQ(imported.ink->pen(0).width, kx::ink::kMaxPenWidth);
}

// Hershey glyphs written as all three kinds of file import to exactly the
// arithmetic of the files' own converters.
TEST(PenImportTest, HersheyGlyphsImportToTheConvertersArithmetic)
{
    namespace fs = std::filesystem;
    if (!fs::exists(coralink::testing::kHersheyFontFolder))
        GTEST_SKIP() << "hershey-fonts-data is not installed";
    size_t glyphs = 0;
    for (const char* font : {"cursive.jhf", "rowmans.jhf", "scriptc.jhf"}) {
        const auto font_glyphs =
            coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/" + font);
        ASSERT_FALSE(font_glyphs.empty()) << font;
        for (const auto& glyph : font_glyphs) {
            if (glyph.strokes.empty())
                continue;
            ++glyphs;
            std::vector<DeviceStroke> strokes;
            for (const auto& stroke : glyph.strokes) {
                DeviceStroke device;
                for (const auto& p : stroke)
                    device.push_back(DevicePoint{p.x + 60, p.y + 60, (p.x + p.y + 100) % 128});
                strokes.push_back(device);
            }
            std::string pen, digiMemo, waltop;
            const PenFileLayout layout;
            for (const DeviceStroke& stroke : strokes) {
                for (const DevicePoint& p : stroke) {
                    pen += std::to_string(PenFileInk(p.x, layout.areaLeft, layout.pageLeft, layout.pageWidth)) +
                           "," + std::to_string(PenFileInk(p.y, layout.areaTop, layout.pageTop, layout.pageWidth)) +
                           "," + std::to_string(2 * p.pressure + 1) + " ";
                    digiMemo += std::to_string(DigiMemoInk(unsigned(p.x), 300)) + "," +
                                std::to_string(DigiMemoInk(uint16_t(200 - p.y), 300)) + ",255 ";
                    waltop += std::to_string(RoundedMulDiv(p.x, 2560, 1000)) + "," +
                              std::to_string(RoundedMulDiv(800 - p.y, 2560, 1000)) + "," +
                              std::to_string(RoundedMulDiv(p.pressure, 255, 127)) + " ";
                }
                pen += "|";
                digiMemo += "|";
                waltop += "|";
            }
            EXPECT_EQ(Import("pen", PenFile(layout, PenFileStrokes(strokes, true))).Points(), pen)
                << font << " " << glyph.number;
            EXPECT_EQ(Import("dhw", DigiMemoFile(300, 200, strokes)).Points(), digiMemo) << font << " " << glyph.number;
            EXPECT_EQ(Import("top", WaltopFile(1000, 800, 127, strokes)).Points(), waltop) << font << " " << glyph.number;
        }
    }
    EXPECT_GT(glyphs, 200u);
}

}  // namespace
