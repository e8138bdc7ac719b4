// The local edition's ".notes" envelope: extensions in and outside the
// edition, the Base64 lines of 76 characters, decoding of runs between
// white space, and the round trip of a QBEX text under the pass phrase.

#include "qbclient/sync/localedition/NoteFileEnvelope.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/sync/base/SyncContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qbsync;

class NoteFileEnvelopeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SyncContext().m_localEditionProfile = false;
        Global::Instance().LocalEditionNotePassphrase.Set(m_passphrase);
    }
    void UseLocalEdition() { SyncContext().m_localEditionProfile = true; }

    const CString m_passphrase = Global::Instance().LocalEditionNotePassphrase.Get();
};

std::string Narrow(const CString& text) { return text.ToUtf8(); }

TEST_F(NoteFileEnvelopeTest, OutsideTheLocalEditionFilesStayPlainQbex)
{
    EXPECT_EQ(Narrow(GetNoteFileExtension()), ".qbex");
    EXPECT_EQ(Narrow(AppendNoteFileExtension(u"Notes")), "Notes.qbex");
    EXPECT_TRUE(AppendNoteFileExtension(CString()).IsEmpty());
    EXPECT_TRUE(IsNoteFileExtension(u".QBex"));
    EXPECT_FALSE(IsNoteFileExtension(u".notes"));
    EXPECT_FALSE(IsNoteFileExtension(u""));
    EXPECT_FALSE(IsNoteFileExtension(nullptr));

    CString out = u"left over";
    EXPECT_TRUE(EncipherNoteFileText(u"<qbex/>", out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(EncipherNoteFileText(nullptr, out));
    CString text = u"<qbex/>";
    EXPECT_FALSE(DecipherNoteFileText(text));
}

TEST_F(NoteFileEnvelopeTest, Base64LinesHoldSeventySixCharacters)
{
    const CString one = EncodeEnvelopeBase64(std::string(57, '\x5a'));
    ASSERT_EQ(one.GetLength(), 78);
    EXPECT_EQ(Narrow(one).substr(76), "\r\n");

    const std::string two = Narrow(EncodeEnvelopeBase64(std::string(58, '\x5a')));
    ASSERT_EQ(two.size(), 78u + 6u);
    EXPECT_EQ(two.substr(0, 78), Narrow(one));
    EXPECT_EQ(two.substr(78), "Wg==\r\n");
    EXPECT_EQ(Narrow(EncodeEnvelopeBase64("ab")), "YWI=\r\n");
}

TEST_F(NoteFileEnvelopeTest, DecodingReadsRunsBetweenWhiteSpaceInGroupsOfFour)
{
    struct Case {
        const char16_t* text;
        bool decodes;
        const char* bytes;
    };
    const Case cases[] = {
        {u"YWJj\r\nZGVm", true, "abcdef"},
        {u"  YWJjZGVm\tZ2g=\n", true, "abcdefgh"},
        {u"YWJjZ\r\nGVm", false, ""},      // a run of 5 characters
        {u"YW=j", false, ""},              // padding inside a group
        {u"YWI=YWJj", false, ""},          // padding before the run ends
        {u"YW*j", false, ""},              // outside the alphabet
        {u"YW\u0141j", false, ""},         // low byte 'A', but not ASCII
        {u"", true, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(DecodeEnvelopeBase64(c.text, bytes), c.decodes) << Narrow(c.text);
        if (c.decodes) {
            EXPECT_EQ(bytes, c.bytes) << Narrow(c.text);
        }
    }
}

TEST_F(NoteFileEnvelopeTest, TheLocalEditionEnciphersAndReadsItsNotesFiles)
{
    UseLocalEdition();
    EXPECT_EQ(Narrow(GetNoteFileExtension()), ".notes");
    EXPECT_TRUE(IsNoteFileExtension(u".NOTES"));
    EXPECT_TRUE(IsNoteFileExtension(u".qbex"));

    const CString qbex(std::string_view("<?xml version=\"1.0\"?><qbex><note><title>Gr\xC3\xBC\xC3\x9F" "e</title></note></qbex>"));
    CString envelope;
    ASSERT_TRUE(EncipherNoteFileText(qbex.GetString(), envelope));
    const std::string text = Narrow(envelope);
    EXPECT_EQ(text.find("qbex"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (size_t line = 0; line < text.size(); line = text.find("\r\n", line) + 2)
        EXPECT_LE(text.find("\r\n", line) - line, 76u);

    CString read = envelope;
    ASSERT_TRUE(DecipherNoteFileText(read));
    EXPECT_EQ(Narrow(read), Narrow(qbex));

    CString empty;
    EXPECT_TRUE(DecipherNoteFileText(empty));

    Global::Instance().LocalEditionNotePassphrase.Set(u"QW5vdGhlckNsaWVudE90aGVyUGFzc3BocmFzZUFhYWFhYWFhYWE=");
    CString other = envelope;
    EXPECT_FALSE(DecipherNoteFileText(other));
    EXPECT_EQ(Narrow(other), text);
}

}  // namespace
