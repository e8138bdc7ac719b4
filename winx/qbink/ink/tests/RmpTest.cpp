#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/InkPage.h"
#include "qbink/ink/QBInkParser.h"
#include "qbink/ink/RmpAnswerRoute.h"
#include "qbink/ink/RmpEnvelope.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

namespace {

using namespace kx::ink;

std::string Write(InkMessage& message, const RmpExtensionMap* extensions, bool enveloped)
{
    kx::io::MemFile out;
    EXPECT_TRUE(RmpWriter(out, enveloped).write(message, extensions));
    return out.content();
}

// A document read back into its own ink.
struct ReadBack {
    std::unique_ptr<InkData> ink = InkData::create();
    InkMessage message;
    RmpExtensionMap extensions;
    bool ok = false;

    ReadBack(std::string_view text, bool enveloped, RmpAnswerRoute* answers = nullptr)
    {
        message.ink = ink.get();
        kx::io::MemReader in(text);
        ok = RmpReader(in, enveloped, answers).read(message, &extensions);
    }
    std::string Error() const { return std::to_string(kx::lastError()->code) + " " + kx::lastError()->message; }
};

// The document of a plain text with the given Ink content and request extras.
std::string Document(const std::string& ink, const std::string& requestExtra = "")
{
    return "<?xml version=\"1.0\"?><RMP ver=\"1.03\"><RM_Request>" + requestExtra +
           "<RM_Message><Paper><SizeHor>2560</SizeHor></Paper><Ink enc=\"ITP4\">" + ink +
           "</Ink></RM_Message></RM_Request></RMP>";
}

// A page of every kind of pen and stroke the format knows.
struct Sample {
    std::unique_ptr<InkData> ink = InkData::create();
    InkMessage message;
    RmpExtensionMap extensions;

    Sample()
    {
        ink->appendPen(InkPen{BrushType::Pen, 20, 0, 0x123456});
        ink->appendPen(InkPen{BrushType::Whiter, 80, 0, 0x999999});
        ink->appendPen(InkPen{4, 3, PenFlag::Shape, 0});
        ink->beginStroke(0, 100, 200, 255);
        ink->addPoint(101, 199, 255);
        ink->addPoint(150, 150, 255);
        InkData::setStrokeUi(*ink->lastStroke(), 0.123f);
        InkData::setStrokeUpp(*ink->lastStroke(), 16.0f);
        ink->beginStroke(1, -5, 7, 255);  // hidden below
        ink->addPoint(-4, 8, 255);
        ink->stroke(1).flags |= StrokeFlag::Hidden;
        ink->beginStroke(2, INT32_MIN, INT32_MAX, 200);
        ink->addPoint(0, 0, 255);
        InkData::setStrokeF(*ink->lastStroke(), StrokeKind::Compressed);
        message.ink = ink.get();
        message.user = "someone";
        message.firstName = CString(u"Zoë");
        message.subject = CString(u"Ab");
        message.addrTo = "a@example.org,b@example.org";
        message.addrCc = std::string();
        message.sizeHor = 2560;
        message.sizeVer = 3000;
        message.brushType = 2;
        message.ctrlFlags = 0x40;
        extensions.append("KvtStore", "<KvtStore v=\"1\"><w>x</w></KvtStore>");
    }
};

TEST(RmpTest, WriteReadWriteIsByteIdenticalInBothForms)
{
    for (const bool enveloped : {false, true}) {
        Sample sample;
        // Within the reader's clamp, every value comes back.
        sample.ink->stroke(2).points[0] = InkPoint{-kMaxCoordinate, kMaxCoordinate, 200};
        const std::string first = Write(sample.message, &sample.extensions, enveloped);
        ReadBack back(first, enveloped);
        ASSERT_TRUE(back.ok) << back.Error();
        EXPECT_EQ(Write(back.message, &back.extensions, enveloped), first) << enveloped;
    }
    // The extremes were written whole; reading clamps them.
    Sample sample;
    ReadBack back(Write(sample.message, nullptr, false), false);
    ASSERT_EQ(back.ink->strokeCount(), 2);
    EXPECT_EQ(back.ink->stroke(1).points[0].x, -kMaxCoordinate);
    EXPECT_EQ(back.ink->stroke(1).points[0].y, kMaxCoordinate);
}

TEST(RmpTest, WhatTheWriterPutsInTheText)
{
    Sample sample;
    const std::string text = Write(sample.message, &sample.extensions, false);
    const char* const expected[] = {
        "<?xml version=\"1.0\"?><RMP ver=\"1.03\"><Sender_info><Id></Id><Ver></Ver></Sender_info><RM_Request>"
        "<KvtStore v=\"1\"><w>x</w></KvtStore><User>someone</User>",
        "<UFName>hexEncoded005A006F00EB</UFName><ULName></ULName>",
        "<AddrTo>a@example.org;b@example.org</AddrTo><AddrCC></AddrCC>",
        "<Subj>hexEncoded00410062</Subj>",
        "<Sa id=\"0\"><Tl>Pen</Tl><Wd>20</Wd><Cl>1193046</Cl><Tp>2</Tp><Tr>0</Tr></Sa>",
        "<Sa id=\"1\"><Tl>Whiter</Tl><Wd>80</Wd><Tp>2</Tp><Tr>0</Tr></Sa>",  // no colour for the Whiter
        "<Sa id=\"2\"><Tl>VOID</Tl><Wd>3</Wd><Cl>0</Cl><Tp>1</Tp><Tr>0</Tr></Sa>",
        "<St id=\"0\"><X>@64:a@96:</X><Y>@c8:A@96:</Y><A>0</A><Ui>0.12</Ui><Upp>16</Upp><F>1</F></St>",
        "<St id=\"1\"><X>@-80000000:@0:</X><Y>@7fffffff:@0:</Y><P>@c8:@ff:</P><A>2</A><F>3</F></St>",
    };
    for (const char* part : expected)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin " << text;
    EXPECT_EQ(*sample.message.addrTo, "a@example.org;b@example.org");  // the record keeps the semicolon
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(RmpTest, ReaderEdgeCases)
{
    struct Case {
        const char* name;
        std::string ink;
        const char* expected;  // pens "type/width/flags" then strokes "pen:x,y,p ..."
    };
    const Case cases[] = {
        {"empty ink", "", ""},
        {"type 4 reads as 0", "<Sa id=\"0\"><Tl>VOID</Tl><Wd>3</Wd><Tp>2</Tp></Sa>", "0/3/0 "},
        {"a pen index without a pen drops the stroke",
         "<Sa><Tl>Pen</Tl><Tp>2</Tp></Sa><St><X>@1:</X><Y>@1:</Y><A>7</A></St><St><X>@2:</X><Y>@3:</Y><A>0</A></St>",
         "2/0/0 0:2,3,255 "},
        {"closed strokes without Tp become shapes",
         "<Sa><Tl>Pen</Tl></Sa><St><X>@1:aA</X><Y>@1:aA</Y><A>0</A></St><St><X>@1:a</X><Y>@1:a</Y><A>0</A></St>",
         "2/0/0 2/0/1 1:1,1,255 2,2,255 1,1,255 0:1,1,255 2,2,255 "},
        {"with any Tp no stroke changes",
         "<Sa><Tl>Pen</Tl><Tp>2</Tp></Sa><St><X>@1:aA</X><Y>@1:aA</Y><A>0</A></St>", "2/0/0 0:1,1,255 2,2,255 1,1,255 "},
        {"a P list shorter than X ends the stroke",
         "<Sa><Tl>1</Tl><Tp>2</Tp></Sa><St><X>@1:aa</X><Y>@1:aa</Y><P>@10:a</P><A>0</A></St>",
         "1/0/0 0:1,1,16 2,2,17 "},
        {"an @ without : ends the stroke", "<Sa><Tp>2</Tp></Sa><St><X>@1:a@5</X><Y>@1:aa</Y><A>0</A></St>",
         "0/0/0 0:1,1,255 2,2,255 "},
        {"hostile coordinates and widths are clamped",
         "<Sa><Tl>Marker</Tl><Wd>2147483647</Wd><Tp>2</Tp></Sa><St><X>@7fffffff:</X><Y>@-7fffffff:</Y></St>",
         "5/61440/0 0:4194303,-4194303,255 "},
        {"indentation is no value", "<Sa>\n <Tl>Pen</Tl>\n <Wd>9</Wd>\n <Tp>2</Tp>\n</Sa>", "2/9/0 "},
    };
    for (const Case& c : cases) {
        ReadBack back(Document(c.ink), false);
        ASSERT_TRUE(back.ok) << c.name;
        std::string got;
        for (int32_t i = 0; i < back.ink->penCount(); ++i) {
            const InkPen& pen = back.ink->pen(i);
            got += std::to_string(pen.type) + "/" + std::to_string(pen.width) + "/" + std::to_string(pen.flags) + " ";
        }
        for (int32_t i = 0; i < back.ink->strokeCount(); ++i) {
            got += std::to_string(back.ink->stroke(i).pen) + ":";
            for (const InkPoint& p : InkData::points(back.ink->stroke(i)))
                got += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.pressure) + " ";
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(RmpTest, UnitsAndNamesReadBack)
{
    ReadBack back(Document("<Sa><Tp>2</Tp></Sa><St><X>@1:</X><Y>@1:</Y><A>0</A><Ui>96</Ui><Upp>2.5e-1</Upp></St>"
                           "<St><X>@1:</X><Y>@1:</Y><Up>16</Up><F>258</F></St><St><X>@1:</X><Y>@1:</Y></St>",
                           "<UFName>hexEncoded004</UFName><ULName>hexEncoded00G1</ULName><User>plain é</User>"),
                  false);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.ink->strokeCount(), 3);
    EXPECT_FLOAT_EQ(back.ink->stroke(0).ui, 96);
    EXPECT_FLOAT_EQ(back.ink->stroke(0).upp, 0.25f);
    EXPECT_FLOAT_EQ(back.ink->stroke(1).upp, 0.5f);
    EXPECT_EQ(back.ink->stroke(1).f, 2);
    EXPECT_FLOAT_EQ(back.ink->stroke(2).ui, 0);  // never the stroke before's
    ASSERT_TRUE(back.message.firstName.has_value());
    EXPECT_TRUE(back.message.firstName->IsEmpty());  // three digits: nothing
    EXPECT_FALSE(back.message.lastName.has_value());  // a group that is no hexadecimal
    EXPECT_EQ(*back.message.user, "plain é");
    EXPECT_EQ(back.message.sizeHor, 2560);
    EXPECT_EQ(back.message.paperColour, 0xFFFFCC);  // the library's paper when the document has none
}

TEST(RmpTest, UnknownRequestChildrenAreKeptAndWrittenBackFirst)
{
    const std::string text =
        Document("", "<Foreign a='say \"hi\"' b=\"2\"><Empty/>t</Foreign><User>u</User><Foreign>2</Foreign>");
    ReadBack back(text, false);
    ASSERT_TRUE(back.ok);
    const std::string* kept = back.extensions.get("Foreign");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, "<Foreign a=\"say &quot;hi&quot;\" b=\"2\"><Empty></Empty>t</Foreign><Foreign>2</Foreign>");
    const std::string written = Write(back.message, &back.extensions, false);
    EXPECT_NE(written.find("<RM_Request>" + *kept + "<User>u</User>"), std::string::npos) << written;
}

TEST(RmpTest, KeptBlocksAreCappedAndTheReadFailsPastTheCap)
{
    std::string many;
    for (size_t i = 0; i <= kMaxExtensionBlocks; ++i)
        many += "<B" + std::to_string(i) + "/>";
    ReadBack tooMany(Document("", many), false);
    EXPECT_FALSE(tooMany.ok);
    EXPECT_EQ(kx::lastError()->code, kx::InkIoCode::InvalidData);

    const std::string big(kMaxExtensionBytes, 'x');
    ReadBack tooBig(Document("", "<Big>" + big + "</Big>"), false);
    EXPECT_FALSE(tooBig.ok);
    EXPECT_EQ(kx::lastError()->code, kx::InkIoCode::InvalidData);

    // A full page's worth fits.
    ReadBack fits(Document("", "<KVT_RESULT>" + std::string(kMaxExtensionBytes / 2, 'x') + "</KVT_RESULT>"), false);
    EXPECT_TRUE(fits.ok);
}

TEST(RmpTest, EmptyAndForeignStreams)
{
    ReadBack plain("", false);
    EXPECT_TRUE(plain.ok);
    EXPECT_EQ(plain.ink->strokeCount(), 0);
    ReadBack enveloped("", true);
    EXPECT_FALSE(enveloped.ok);
    EXPECT_EQ(enveloped.Error(), "2 ink content was not found");

    // An envelope whose text holds no request is no ink: a save must not
    // overwrite it with an empty page.
    kx::io::MemFile wrapped;
    ASSERT_TRUE(writeEnvelope("<?xml version=\"1.0\"?><Other>text</Other>", wrapped));
    ReadBack foreign(wrapped.content(), true);
    EXPECT_FALSE(foreign.ok);
    EXPECT_EQ(foreign.Error(), "2 ink content was not found");
}

TEST(RmpTest, AFailedWriteIsReportedInBothForms)
{
    for (const bool enveloped : {false, true}) {
        Sample sample;
        const char bytes[] = "";
        kx::io::MemReader readOnly(bytes, 0);
        EXPECT_FALSE(RmpWriter(readOnly, enveloped).write(sample.message, nullptr)) << enveloped;
        EXPECT_EQ(kx::lastError()->message, "cannot write to a read-only buffer");
    }
}

TEST(RmpTest, EnvelopedErrorsReachTheReader)
{
    Sample sample;
    std::string text = Write(sample.message, nullptr, true);
    ReadBack cut(text.substr(0, text.size() / 2), true);
    EXPECT_EQ(cut.Error(), "3 premature end of the ink content");
    text[kEnvelopeStart.size() + 1] = 'X';
    ReadBack header(text, true);
    EXPECT_EQ(header.Error(), "5 Unrecognized RMP encoding");
}

TEST(RmpTest, NumbersIgnoreTheUsersLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    Sample sample;
    const std::string text = Write(sample.message, nullptr, false);
    ReadBack back(text, false);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("<Ui>0.12</Ui>"), std::string::npos);
    EXPECT_FLOAT_EQ(back.ink->stroke(0).ui, 0.12f);
}

// Records what the reader routes to the recognition answer parser.
class RecordingRoute final : public RmpAnswerRoute {
public:
    void answerStart(const char* name, const kx::xml::BasicAttribute<char>*) override { log += std::string("<") + name; }
    void answerText(std::string_view text) override { log += "|" + std::string(text); }
    void answerEnd(const char* name) override { log += std::string(">") + name; }
    std::string log;
};

TEST(RmpTest, AnswersGoToTheRouteWhenOneIsGiven)
{
    const std::string text = Document("", "<KVT_RESULT ver=\"1.28\"><W>hi</W></KVT_RESULT>");
    RecordingRoute route;
    ReadBack routed(text, false, &route);
    ASSERT_TRUE(routed.ok);
    EXPECT_EQ(route.log, "<KVT_RESULT<W|hi>W>KVT_RESULT");
    EXPECT_EQ(routed.extensions.get("KVT_RESULT"), nullptr);
    ReadBack kept(text, false);
    EXPECT_NE(kept.extensions.get("KVT_RESULT"), nullptr);
}

TEST(InkPageWriteTest, ThePageIsSavedEnvelopedAsHighAsItsInk)
{
    InkPage page;
    page.width = 2560;
    page.height = 9999;
    ASSERT_TRUE(page.createInk());
    ASSERT_TRUE(page.beginStroke(InkPen{BrushType::Pen, 10, 0, 0}, {10, 500, 255}));
    kx::io::MemFile out;
    ASSERT_TRUE(page.write(out, nullptr));
    ReadBack back(out.content(), true);
    ASSERT_TRUE(back.ok) << back.Error();
    EXPECT_EQ(back.message.sizeVer, 500 + 5 + 1 + 20 * 4);  // bounds bottom + 20 × factor
    EXPECT_EQ(back.message.paperColour, 0xFFFFCC);
    EXPECT_EQ(back.message.gridHor, 128);
}

#ifdef CORALINK_QBTOOL
// `qbtool ink-unwrap a.rmp | qbtool ink-wrap | cmp - a.rmp`, as the shell runs it.
TEST(InkQbToolTest, UnwrapThenWrapGivesTheSameBytes)
{
    Sample sample;
    const std::string path = coralink::testing::TestHome() + "/a.rmp";
    std::ofstream(path, std::ios::binary) << Write(sample.message, &sample.extensions, true);
    const std::string tool = CORALINK_QBTOOL;
    const std::string command = "'" + tool + "' ink-unwrap '" + path + "' | '" + tool + "' ink-wrap | cmp - '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string dump = "'" + tool + "' ink-dump '" + path + "' | grep -q '^block KvtStore$'";
    EXPECT_EQ(std::system(dump.c_str()), 0);
}
#endif

}  // namespace
