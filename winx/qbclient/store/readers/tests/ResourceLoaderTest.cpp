#include "qbclient/store/readers/ResourceLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class ResourceLoaderTest : public CReaderTest {
protected:
    void Row(UINT uid, const std::string& mime, const std::string& fileName, const std::string& isDeleted = "0")
    {
        Exec("INSERT OR REPLACE INTO resource_attr (uid, note, mime, file_name, is_deleted, width, hash) VALUES (" +
             std::to_string(uid) + ", 900, " + mime + ", " + fileName + ", " + isDeleted + ", 640, 'AB12')");
    }

    CResourceLoader m_loader{&m_base};
};

TEST_F(ResourceLoaderTest, WebpOctetStreamsAreCorrectedByTheirName)
{
    struct Case {
        const char* mime;
        const char* fileName;
        const char* result;
    };
    const Case cases[] = {
        {"'application/octet-stream'", "'Photo.WEBP'", "image/webp"},
        {"'APPLICATION/OCTET-STREAM'", "'Photo.webp'", "APPLICATION/OCTET-STREAM"},
        {"'application/octet-stream'", "'photo.webp.jpg'", "application/octet-stream"},
        {"'application/octet-stream'", "'photo.webp '", "application/octet-stream"},
        {"'application/octet-stream'", "'photo'", "application/octet-stream"},
        {"'application/octet-stream'", "NULL", "application/octet-stream"},
        {"'image/png'", "'a.webp'", "image/png"},
    };
    for (const Case& c : cases) {
        Row(801, c.mime, c.fileName);
        CResourceData resource(801);
        ASSERT_TRUE(m_loader.LoadResourceAttrRow(resource, 0)) << c.fileName;
        EXPECT_EQ(Utf8(resource.mime), c.result) << c.fileName;
    }
    EXPECT_EQ(LastSql("resource_attr"), "SELECT * FROM resource_attr WHERE uid = ?");
}

TEST_F(ResourceLoaderTest, DeletedOnlyForOne)
{
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"2", false}, {"NULL", false}, {"0", false}};
    for (const auto& [value, deleted] : cases) {
        Row(801, "'image/png'", "'a.png'", value);
        CResourceData resource(801);
        ASSERT_TRUE(m_loader.LoadResourceAttrRow(resource, 0));
        EXPECT_EQ(resource.isDeleted, deleted) << value;
    }
}

TEST_F(ResourceLoaderTest, RowReadersKeepOrResetTheRecordAsEachSays)
{
    Row(801, "'image/png'", "'a.png'");
    CResourceData missing(999);
    missing.fileName = u"stale";
    EXPECT_FALSE(m_loader.LoadResourceAttrRow(missing, 0));
    EXPECT_EQ(missing.uid, 999u);
    EXPECT_TRUE(missing.fileName.IsEmpty());

    CResourceData kept(5);
    kept.fileName = u"mine";
    EXPECT_FALSE(m_loader.LoadResourceAttrRowByHash(900, u"FFFF", kept, 0));
    EXPECT_EQ(Utf8(kept.fileName), "mine");

    CResourceData shortForm;
    shortForm.width = 77;
    shortForm.sourceUrl = u"kept";
    ASSERT_TRUE(m_loader.LoadResourceAttrRowByHash(900, u"ab12", shortForm, RESOURCE_LOAD_SHORT));
    EXPECT_EQ(LastSql("hash"), "SELECT * FROM resource_attr WHERE note = ? and hash = ?");
    EXPECT_EQ(shortForm.uid, 801u);
    EXPECT_EQ(shortForm.width, 77);
    EXPECT_EQ(Utf8(shortForm.sourceUrl), "kept");
    EXPECT_EQ(Utf8(shortForm.fileName), "a.png");

    CResourceData ofNote;
    ASSERT_TRUE(m_loader.LoadResourceAttrRowOfNote(900, 801, ofNote, 0));
    EXPECT_EQ(LastSql("resource_attr"), "SELECT * FROM resource_attr WHERE note = ? and uid = ?");
    EXPECT_EQ(ofNote.width, 640);
}

TEST_F(ResourceLoaderTest, RowsOfANoteAppendEveryRow)
{
    CResourceLoader::ResourceList resources;
    EXPECT_FALSE(m_loader.LoadResourceAttrRowsOfNote(900, resources, 0));
    Exec("INSERT INTO resource_attr (uid, note) VALUES (0, 900), (802, 900)");
    EXPECT_TRUE(m_loader.LoadResourceAttrRowsOfNote(900, resources, 0));
    EXPECT_EQ(LastSql("resource_attr"), "SELECT * FROM resource_attr WHERE note = ?");
    EXPECT_EQ(resources.size(), 2u);  // the uid-0 row too
    EXPECT_TRUE(m_loader.LoadResourceAttrRowsOfNote(901, resources, 0));
}

}  // namespace

namespace {

TEST_F(ResourceLoaderTest, TheBytesComeOnRequest)
{
    UINT resource = 0;
    Commit([&](CTran& tran) {
        CItem* note = m_base.CreateNote(tran, u"n", nullptr, 0);
        ASSERT_NE(note, nullptr);
        CItem* item = m_base.CreateResource(tran, note, u"r.bin", "bytes", 5);
        ASSERT_NE(item, nullptr);
        resource = item->GetUid();
    });
    CResourceData plain(resource);
    ASSERT_TRUE(m_loader.LoadResourceAttrRow(plain, 0));
    EXPECT_EQ(plain.data.GetSize(), 0u);
    CResourceData withData(resource);
    ASSERT_TRUE(m_loader.LoadResourceAttrRow(withData, RESOURCE_LOAD_DATA));
    ASSERT_EQ(withData.data.GetSize(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(withData.data.GetData()), 5), "bytes");
}

}  // namespace
