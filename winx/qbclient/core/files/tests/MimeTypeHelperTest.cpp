#include "qbclient/core/files/MimeTypeHelper.h"

#include "platform/Registry.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(const CString& text)
{
    return text.ToUtf8();
}

// Writes HKEY_CLASSES_ROOT\<extension> "Content Type".
void SetClassesRootContentType(const char16_t* extension, const char16_t* type)
{
    winx::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, extension), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(u"Content Type", type), ERROR_SUCCESS);
}

std::string MimeTypeOf(CMimeTypeHelper& helper, const char16_t* name, bool includeWebTypes = false)
{
    CString type;
    return U8(helper.GetMimeType(type, name, includeWebTypes));
}

TEST(MimeTypeHelperTest, ExtensionsAreLowerCasedExceptForTheBuiltinTable)
{
    CMimeTypeHelper helper;
    CString type;
    EXPECT_EQ(MimeTypeOf(helper, u"C:\\Pictures\\Photo.JPG"), "image/jpeg");
    EXPECT_EQ(MimeTypeOf(helper, u"/home/me/notes.v2/report.Docx"),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(U8(helper.GetBuiltinMimeType(type, u"Photo.JPG")), "application/octet-stream");
    EXPECT_EQ(U8(helper.GetBuiltinMimeType(type, u"photo.jpg")), "image/jpeg");
    EXPECT_EQ(U8(helper.GetBuiltinMimeType(type, u"movie.mp4")), "application/octet-stream");
    EXPECT_EQ(MimeTypeOf(helper, u"movie.mp4"), "video/mp4");

    CString extension;
    EXPECT_EQ(U8(CMimeTypeHelper::GetLowerExtension(extension, u"dir.d/Archive.TAR.GZ")), ".gz");
    EXPECT_EQ(U8(CMimeTypeHelper::GetLowerExtension(extension, u"dir.d/README")), "");
}

TEST(MimeTypeHelperTest, WebTypesOnlyWhenAskedAndFirstAnswerIsKept)
{
    CMimeTypeHelper helper;
    EXPECT_EQ(MimeTypeOf(helper, u"site.js", true), "application/javascript");
    // Without web types the system's table answers; once remembered, asking
    // with web types no longer changes the answer.
    const std::string css = MimeTypeOf(helper, u"style.css", false);
    EXPECT_EQ(css, "text/css");
    EXPECT_EQ(MimeTypeOf(helper, u"other.css", true), css);
}

TEST(MimeTypeHelperTest, ClassesRootAnswersAreCheckedAndRemembered)
{
    SetClassesRootContentType(u".cdoc", u"application/x-coral-doc");
    SetClassesRootContentType(u".webp", u"image/x-not-used");    // the general table wins
    SetClassesRootContentType(u".bad1", u"not a type");
    SetClassesRootContentType(u".bad2", u"text/plain\n");
    SetClassesRootContentType(u".bad3", (u"text/" + std::u16string(300, u'x')).c_str());
    {
        winx::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, u".bad4"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(u"Content Type", 7), ERROR_SUCCESS);
    }

    CMimeTypeHelper helper;
    EXPECT_EQ(MimeTypeOf(helper, u"letter.CDOC"), "application/x-coral-doc");
    EXPECT_EQ(MimeTypeOf(helper, u"image.webp"), "image/webp");
    for (const char16_t* name : {u"a.bad1", u"a.bad2", u"a.bad3", u"a.bad4", u"no-extension", u"a.zzzunknown"}) {
        CString type;
        EXPECT_FALSE(helper.LookupMimeType(name, type)) << U8(name);
        EXPECT_EQ(MimeTypeOf(helper, name), "application/octet-stream") << U8(name);
    }

    // Remembered for the life of the helper, even when the system learns better.
    SetClassesRootContentType(u".bad1", u"application/x-fixed");
    EXPECT_EQ(MimeTypeOf(helper, u"b.bad1"), "application/octet-stream");
    SetClassesRootContentType(u".cdoc", u"application/x-changed");
    EXPECT_EQ(MimeTypeOf(helper, u"b.cdoc"), "application/x-coral-doc");

    CString extension;
    EXPECT_TRUE(helper.GetExtension(u"application/x-coral-doc", extension));
    EXPECT_EQ(U8(extension), ".cdoc");
    // Extensions that only got the default do not name the default type.
    EXPECT_FALSE(helper.GetExtension(u"application/octet-stream", extension));
}

TEST(MimeTypeHelperTest, ExtensionsAndDefaultNamesOfMimeTypes)
{
    CMimeTypeHelper helper;
    CString text;
    EXPECT_TRUE(helper.GetExtension(u"image/jpg", text));
    EXPECT_EQ(U8(text), ".jpg");
    EXPECT_TRUE(helper.GetExtension(u"application/x-compressed", text));  // from the extension map
    EXPECT_EQ(U8(text), ".zip");
    EXPECT_FALSE(helper.GetExtension(u"IMAGE/JPEG", text));

    struct Case {
        const char16_t* mimeType;
        const char* name;
    };
    const Case cases[] = {
        {u"audio/amr", "Audio.amr"},
        {u"image/png", "Image.png"},
        {u"image/x-icon", "Image.bin"},
        {u"application/vnd.quillbox.ink", "Ink.bin"},
        {u"application/pdf", "Attachment.pdf"},
        {u"application/x-unknown", "Attachment.bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(helper.GetDefaultFileName(text, c.mimeType)), c.name) << U8(c.mimeType);

    CString path = u"/tmp/report";
    EXPECT_TRUE(helper.EnsureFileExtension(u"application/pdf", path));
    EXPECT_EQ(U8(path), "/tmp/report.pdf");
    EXPECT_FALSE(helper.EnsureFileExtension(u"text/plain", path));
    path = u"/tmp/report";
    EXPECT_FALSE(helper.EnsureFileExtension(u"application/x-unknown", path));
    EXPECT_EQ(U8(path), "/tmp/report");
}

TEST(MimeTypeHelperTest, ResourceClassFlags)
{
    struct Case {
        const char16_t* mimeType;
        DWORD flags;
    };
    const Case cases[] = {
        {u"image/png", 0x11},          {u"Image/png", 0},          {u"image/tiff", 0x10},
        {u"audio/amr", 0x20},          {u"audio/ogg", 0x20},       {u"video/webm", 0x200},
        {u"application/pdf", 0x101},   {u"application/msword", 0x400},
        {u"text/html", 0x20000},       {u"text/plain", 0x10000},   {u"text/css", 0},
        {u"application/vnd.quillbox.ink", 0x40},
        {u"application/x-iwork-keynote-sffkey", 0x8000},
        {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 0x800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMimeTypeHelper::GetMimeTypeFlags(c.mimeType), c.flags) << U8(c.mimeType);
}

TEST(MimeTypeHelperTest, ContentSignatures)
{
    struct Case {
        std::string bytes;
        const char* mimeType;  // empty: none
    };
    const Case cases[] = {
        {"\xFF\xD8", ""},  // exactly as long as the signature
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"\x89PNG\r\n\x1A\n", "image/png"},
        {"GIF89a;", "image/gif"},
        {"GIF87a;", "image/gif"},
        {"BM6", "image/bmp"},
        {std::string("RIFF\x24\x08\x00\x00WEBPVP8 ", 16), "image/webp"},
        {std::string("RIFF\x24\x08\x00\x00WAVEfmt ", 16), ""},  // a WAV file is no image
        {std::string("RIFF\x24\x08\x00\x00WEBP", 12), ""},
        {"%PDF-1.7", "application/pdf"},
        {"RMMessage\x01", "application/vnd.quillbox.ink"},
        {"PK\x03\x04", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        CString type = u"stale";
        EXPECT_EQ(CMimeTypeHelper::GetMimeTypeFromContent(c.bytes.data(), static_cast<UINT>(c.bytes.size()), type),
                  *c.mimeType != 0)
            << c.mimeType;
        EXPECT_EQ(U8(type), c.mimeType);
    }
}

TEST(MimeTypeHelperTest, TypePredicatesIgnoreCase)
{
    EXPECT_TRUE(IsSupportedImageMimeType(u"IMAGE/JPEG"));
    EXPECT_TRUE(IsSupportedImageMimeType(u"image/jpg"));
    EXPECT_FALSE(IsSupportedImageMimeType(u"image/gif"));
    EXPECT_FALSE(IsSupportedImageMimeType(nullptr));
    EXPECT_TRUE(IsHtmlMimeType(u"Text/HTML; charset=utf-8"));
    EXPECT_FALSE(IsHtmlMimeType(u"text/htm"));
    EXPECT_TRUE(IsPlainTextMimeType(u"text/plain"));
    EXPECT_TRUE(IsAudioOrVideoMimeType(u"Video/mp4"));
    EXPECT_TRUE(IsAudioOrVideoMimeType(u"audio/amr"));
    EXPECT_FALSE(IsAudioOrVideoMimeType(u"image/png"));
}

TEST(MimeTypeHelperTest, ProcessWideInstance)
{
    CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(CSingletonT<CMimeTypeHelper>::Instance(), helper);
    EXPECT_EQ(MimeTypeOf(*helper, u"song.mp3"), "audio/mpeg");
}

}  // namespace
