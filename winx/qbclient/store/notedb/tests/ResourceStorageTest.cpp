// Resource data in its three forms (inline, a resources row, a file below
// the attachments folder): reading, sizes, availability, digests, the
// shape of file paths, files removed only once nothing names them, and the
// rows and files of items keyed by their own uid.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/buffers/MemBlock.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using attrtest::CAttrTablesTest;
namespace fs = std::filesystem;

enum class Form { Inline, Row, File };

std::string Bytes(size_t count, int seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

std::string Md5Hex(const std::string& bytes)
{
    CMd5 md5;
    md5.Compute(bytes.data(), bytes.size());
    CString hex;
    Md5DigestToHex(md5.GetDigest(), hex);
    return hex.ToUtf8();
}

std::string Text(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

class ResourceStorageTest : public CAttrTablesTest {
protected:
    // The forms stay as the tests write them: the commit moves no inline
    // data into the resources table.
    ResourceStorageTest() { m_base.SetInlineDataLimit(0xFFFFFFFF); }

    UINT NewNote()
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"note", nullptr, 0); });
    }

    // A resource of the note holding `bytes` inline, with a file name.
    UINT AddResource(UINT note, const std::string& bytes, const char16_t* fileName = u"picture.png")
    {
        return Create(
            [&](CTran& t) {
                return m_base.CreateResourceForNote(t, note, nullptr, bytes.data(), static_cast<UINT>(bytes.size()));
            },
            [&](CTran&, CItem& resource) { resource.SetTextAttr(Aid(AttrDict::FILE_NAME), fileName); });
    }

    // Moves the inline bytes into a row or a file, as the writers do.
    void StoreAs(UINT resource, Form form)
    {
        if (form == Form::Inline)
            return;
        Change(resource, [&](CTran&, CItem& item) {
            const UINT data = Aid(AttrDict::RESOURCE_DATA);
            CBuffer bytes;
            ASSERT_TRUE(m_base.GetItemResourceData(item, bytes));
            if (form == Form::Row) {
                CExclusiveLockGuard hold(m_base.GetLock());
                LONGLONG rowid = 0;
                ASSERT_TRUE(m_base.WriteResourcesRow(resource, bytes.GetData(), bytes.GetSize(), rowid));
                ASSERT_TRUE(item.RemoveAttr(data, TypedAttrAfl(0, atBlob)));
                ASSERT_TRUE(item.SetLongAttr(data, rowid));
                return;
            }
            CMemBlock block;
            ASSERT_TRUE(block.Create(bytes.GetSize(), false));
            ASSERT_TRUE(block.Write(bytes.GetData(), bytes.GetSize(), 0));
            CString path;
            ASSERT_TRUE(m_base.WriteResourceDataFile(item, block, path));
            ASSERT_TRUE(item.RemoveAttr(data, TypedAttrAfl(0, atBlob)));
            ASSERT_TRUE(item.SetTextAttr(data, path.GetString()));
        });
    }

    // Replaces RESOURCE_DATA by a TEXT form naming `path` and drops the size.
    void PointAtFile(UINT resource, const char16_t* path)
    {
        Change(resource, [&](CTran&, CItem& item) {
            item.DeleteAttrs(Aid(AttrDict::RESOURCE_DATA));
            item.DeleteAttrs(Aid(AttrDict::RESOURCE_DATA_SIZE));
            ASSERT_TRUE(item.SetTextAttr(Aid(AttrDict::RESOURCE_DATA), path));
        });
    }

    fs::path AttachmentsFolder() { return fs::path(notedbtest::DatabaseFile() + ".attachments"); }

    // Runs `read` on the resource loaded into a transaction.
    template <class Read>
    void WithLoaded(UINT resource, Read&& read)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.GetItem(resource);
        ASSERT_NE(item, nullptr);
        read(tran, *item);
    }
};

TEST_F(ResourceStorageTest, EachFormReadsBackItsBytesSizeAndDigest)
{
    const std::pair<const char*, Form> forms[] = {{"inline", Form::Inline}, {"row", Form::Row}, {"file", Form::File}};
    for (const auto& [name, form] : forms) {
        const std::string bytes = Bytes(3000, static_cast<int>(form));
        const UINT note = NewNote();
        const UINT resource = AddResource(note, bytes);
        StoreAs(resource, form);
        Change(resource, [&](CTran&, CItem& item) { item.DeleteAttrs(Aid(AttrDict::RESOURCE_DATA_SIZE)); });

        CBuffer data;
        ASSERT_TRUE(m_base.GetResourceData(resource, data)) << name;
        EXPECT_EQ(Text(data), bytes) << name;
        CMemBlock block;
        ASSERT_TRUE(m_base.GetResourceDataToMapping(resource, block)) << name;
        std::string mapped(block.GetSize(), '\0');
        ASSERT_TRUE(block.Read(mapped.data(), mapped.size(), 0));
        EXPECT_EQ(mapped, bytes) << name;
        WithLoaded(resource, [&](CTran&, CItem& item) {
            CBuffer loaded;
            ASSERT_TRUE(m_base.GetItemResourceData(item, loaded)) << name;
            EXPECT_EQ(Text(loaded), bytes) << name;
            EXPECT_TRUE(m_base.IsItemResourceDataAvailable(item)) << name;
        });
        UINT size = 0;
        ASSERT_TRUE(m_base.QueryResourceDataSize(resource, size)) << name;
        EXPECT_EQ(size, bytes.size()) << name;
        EXPECT_EQ(m_base.GetNoteResourcesSize(note), bytes.size()) << name;
        EXPECT_TRUE(m_base.IsResourceDataAvailable(resource)) << name;
        BYTE digest[16];
        ASSERT_TRUE(m_base.GetResourceMd5(resource, digest)) << name;
        CString hex;
        Md5DigestToHex(digest, hex);
        EXPECT_EQ(hex.ToUtf8(), Md5Hex(bytes)) << name;
        EXPECT_TRUE(m_base.IsResourceMd5(resource, digest)) << name;
    }
    // The row form as SQLite holds it, and the file where the shape puts it.
    const std::string rowBytes = Bytes(3000, static_cast<int>(Form::Row));
    EXPECT_NE(Rows("SELECT length(data), lower(hex(md5)) FROM resources").find("3000|" + Md5Hex(rowBytes)),
              std::string::npos);
    const std::string fileBytes = Bytes(3000, static_cast<int>(Form::File));
    bool found = false;
    for (const auto& entry : fs::recursive_directory_iterator(AttachmentsFolder()))
        found |= entry.path().filename() == Md5Hex(fileBytes) + ".png" && ReadFile(entry.path()) == fileBytes;
    EXPECT_TRUE(found);
}

TEST_F(ResourceStorageTest, EdgesOfTheForms)
{
    const UINT note = NewNote();
    // An empty inline value: the loaded item reads zero bytes, the store
    // form reads nothing, and the size is 0.
    const UINT empty = AddResource(note, "x");
    Change(empty, [&](CTran&, CItem& item) {
        item.DeleteAttrs(Aid(AttrDict::RESOURCE_DATA_SIZE));
        ASSERT_TRUE(item.SetBlobAttr(Aid(AttrDict::RESOURCE_DATA), nullptr, 0));
    });
    CBuffer data;
    EXPECT_FALSE(m_base.GetResourceData(empty, data));
    WithLoaded(empty, [&](CTran&, CItem& item) {
        CBuffer loaded;
        EXPECT_TRUE(m_base.GetItemResourceData(item, loaded));
        EXPECT_EQ(loaded.GetSize(), 0u);
    });
    UINT size = 99;
    EXPECT_TRUE(m_base.QueryResourceDataSize(empty, size));
    EXPECT_EQ(size, 0u);

    // A LONG form whose row was deleted: available by its form, unreadable.
    const UINT orphan = AddResource(note, Bytes(2000, 1));
    StoreAs(orphan, Form::Row);
    Change(orphan, [&](CTran&, CItem& item) {
        CExclusiveLockGuard hold(m_base.GetLock());
        EXPECT_TRUE(m_base.DeleteResourceRow(*item.FindAttr(Aid(AttrDict::RESOURCE_DATA))));
    });
    EXPECT_TRUE(m_base.IsResourceDataAvailable(orphan));
    EXPECT_FALSE(m_base.GetResourceData(orphan, data));
    EXPECT_EQ(CBaseLastError::GetError(), BaseError::CANT_SELECT_RESOURCES_TABLE);

    // A TEXT form naming a folder is not available.
    const UINT folder = AddResource(note, "y");
    const std::string hex(32, 'a');
    fs::create_directories(AttachmentsFolder() / std::to_string(note) / (hex + ".png"));
    PointAtFile(folder, CString((std::to_string(note) + "\\" + hex + ".png").c_str()).GetString());
    EXPECT_FALSE(m_base.IsResourceDataAvailable(folder));
    EXPECT_FALSE(m_base.GetResourceData(folder, data));

    // A file of 5 GB: its size is the largest 32-bit value; it is not read.
    // (Beyond the resource size limit, which the commit would refuse.)
    m_commitFlags = QBBASE_COMMIT_NO_LIMIT_CHECK;
    const UINT huge = AddResource(note, "z");
    const std::string hugeName = std::string(32, 'b') + ".bin";
    const fs::path hugePath = AttachmentsFolder() / std::to_string(note) / hugeName;
    std::ofstream(hugePath).close();
    fs::resize_file(hugePath, 5ull << 30);
    PointAtFile(huge, CString((std::to_string(note) + "\\" + hugeName).c_str()).GetString());
    ASSERT_TRUE(m_base.QueryResourceDataSize(huge, size));
    EXPECT_EQ(size, 0xFFFFFFFFu);
    EXPECT_FALSE(m_base.GetResourceData(huge, data));
}

TEST_F(ResourceStorageTest, OnlyPathsOfTheWritersShapeAreUsed)
{
    struct Case {
        const char16_t* path;
        bool accepted;
    };
    const Case cases[] = {
        {u"12\\0123456789abcdef0123456789abcdef.png", true},
        {u"12\\0123456789abcdef0123456789abcdef", true},
        {u"12\\0123456789abcdef0123456789abcdef.abcdefghijklmnop", true},
        {u"12\\0123456789abcdef0123456789abcdef.abcdefghijklmnopq", false},  // 17 characters
        {u"12\\0123456789ABCDEF0123456789abcdef.png", false},               // upper case
        {u"12/0123456789abcdef0123456789abcdef.png", false},
        {u"12\\0123456789abcdef0123456789abcdef.p\\g", false},
        {u"12\\0123456789abcdef0123456789abcdef.tar.gz", false},
        {u"12\\0123456789abcdef0123456789abcdef.", false},
        {u"..\\..\\canary", false},
        {u"\\etc\\hostname", false},
        {u"/etc/hostname", false},
        {u"C:\\x", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQBBase::IsResourceRelativePath(c.path), c.accepted) << CString(c.path).ToUtf8();
}

TEST_F(ResourceStorageTest, AForeignPathNeitherReadsNorDeletesOutsideTheAttachments)
{
    // Wherever "..\..\canary" would lead from the attachments folder, and
    // beside the database.
    const fs::path beside = fs::path(notedbtest::DatabaseFile()).parent_path() / "canary";
    const fs::path above = beside.parent_path().parent_path() / "canary";
    for (const fs::path& canary : {beside, above})
        std::ofstream(canary) << "canary";
    const UINT note = NewNote();
    const UINT resource = AddResource(note, "bytes");
    PointAtFile(resource, u"..\\..\\canary");
    CBuffer data;
    UINT size = 0;
    EXPECT_FALSE(m_base.GetResourceData(resource, data));
    EXPECT_FALSE(m_base.QueryResourceDataSize(resource, size));
    EXPECT_FALSE(m_base.IsResourceDataAvailable(resource));
    EXPECT_FALSE(m_base.DeleteResourceFile(u"..\\..\\canary"));
    Change(resource, [&](CTran&, CItem& item) { EXPECT_TRUE(m_base.RemoveResourceData(item)); });
    for (const fs::path& canary : {beside, above})
        EXPECT_EQ(ReadFile(canary), "canary") << canary;
    fs::remove(above);
}

TEST_F(ResourceStorageTest, AFileGoesOnlyAfterTheCommitAndWhenNothingNamesIt)
{
    const std::string bytes = Bytes(1500, 7);
    const UINT note = NewNote();
    const UINT first = AddResource(note, bytes);
    const UINT second = AddResource(note, bytes);
    StoreAs(first, Form::File);
    StoreAs(second, Form::File);
    // Equal bytes and extension of one note share one file.
    EXPECT_EQ(m_base.GetText(first, Aid(AttrDict::RESOURCE_DATA)), m_base.GetText(second, Aid(AttrDict::RESOURCE_DATA)));
    const fs::path file = AttachmentsFolder() / std::to_string(note) / (Md5Hex(bytes) + ".png");
    ASSERT_TRUE(fs::exists(file));

    Commit([&](CTran& t) {
        ASSERT_TRUE(m_base.RemoveResourceData(*t.GetItem(first)));
        EXPECT_TRUE(fs::exists(file));  // not before the commit
    });
    EXPECT_TRUE(fs::exists(file));  // the second resource still names it
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(second, data));

    // Writing new bytes over the second: its old file goes with the commit,
    // the note's folder with its last file.
    const std::string newer = Bytes(1500, 8);
    Change(second, [&](CTran&, CItem& item) {
        CMemBlock block;
        ASSERT_TRUE(block.Create(newer.size(), false));
        ASSERT_TRUE(block.Write(newer.data(), newer.size(), 0));
        CString path = m_base.GetText(second, Aid(AttrDict::RESOURCE_DATA));
        ASSERT_TRUE(m_base.WriteResourceDataFile(item, block, path));
        ASSERT_TRUE(item.SetTextAttr(Aid(AttrDict::RESOURCE_DATA), path.GetString()));
        EXPECT_TRUE(fs::exists(file));
    });
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(m_base.GetResourceData(second, data));
    EXPECT_EQ(Text(data), newer);
    Change(second, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.RemoveResourceData(item)); });
    EXPECT_FALSE(fs::exists(file.parent_path()));
    // A transaction given up removes nothing.
    const UINT third = AddResource(note, newer);
    StoreAs(third, Form::File);
    const CString path = m_base.GetText(third, Aid(AttrDict::RESOURCE_DATA));
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        ASSERT_TRUE(m_base.RemoveResourceData(*tran.GetItem(third)));
    }
    Change(note, [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::TITLE_QUALITY), 1); });
    EXPECT_TRUE(m_base.GetResourceData(third, data)) << path.ToUtf8();
}

TEST_F(ResourceStorageTest, ARowGoesOnlyWithTheCommitThatStopsNamingIt)
{
    const UINT note = NewNote();
    const UINT resource = AddResource(note, Bytes(2048, 5));
    StoreAs(resource, Form::Row);
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        ASSERT_TRUE(m_base.RemoveResourceData(*tran.GetItem(resource)));
    }  // given up
    CBuffer data;
    EXPECT_TRUE(m_base.GetResourceData(resource, data));
    Change(resource, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.RemoveResourceData(item)); });
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM resources"), "0");
    EXPECT_FALSE(m_base.GetResourceData(resource, data));
}

TEST_F(ResourceStorageTest, ExtensionsNamesAndPartialSync)
{
    struct Case {
        const char16_t* fileName;
        const char16_t* mime;
        const char16_t* extension;
    };
    const Case cases[] = {
        {u"report.final.PDF", u"application/pdf", u".PDF"},
        {u"picture", u"image/png", u".png"},
        {u"", u"", u""},
    };
    const UINT note = NewNote();
    for (const Case& c : cases) {
        const UINT resource = AddResource(note, "abc", c.fileName);
        Change(resource, [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), c.mime); });
        WithLoaded(resource, [&](CTran&, CItem& item) {
            EXPECT_EQ(m_base.GetResourceFileExtension(item), CString(c.extension)) << CString(c.fileName).ToUtf8();
        });
        CString mime;
        EXPECT_EQ(m_base.QueryResourceMime(resource, mime), *c.mime != 0);
    }
    // Resources without data are the ones the sync has not fetched yet.
    const UINT partialNote = NewNote();
    Create([&](CTran& t) { return m_base.CreateResourceForNote(t, partialNote, u"later", nullptr, 0); });
    EXPECT_TRUE(m_base.NoteHasPartialSyncResource(partialNote));
    EXPECT_FALSE(m_base.NoteHasPartialSyncResource(note));
    EXPECT_FALSE(m_base.AnyNoteHasPartialSyncResource({note, note}));
    EXPECT_TRUE(m_base.AnyNoteHasPartialSyncResource({note, partialNote}));
    EXPECT_FALSE(m_base.AnyNoteHasPartialSyncResource({}));
    std::vector<UINT> partial;
    EXPECT_TRUE(m_base.GetPartialSyncResources(partialNote, partial));
    EXPECT_EQ(partial.size(), 1u);
}

TEST_F(ResourceStorageTest, ItemDataComesFromItsFileElseItsRowWhichLeavesTheFile)
{
    const GUID guid = {0x0A0B0C0D, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}};
    const UINT material = Create([&](CTran& t) { return m_base.CreateMaterialItem(t, u"m", &guid); });
    const std::string bytes = Bytes(4000, 3);
    CBuffer data;
    EXPECT_FALSE(m_base.GetItemFileOrRowData(material, data));
    EXPECT_EQ(CBaseLastError::GetError(), BaseError::CANT_SELECT_RESOURCES_TABLE);
    {
        CExclusiveLockGuard hold(m_base.GetLock());
        LONGLONG rowid = 0;
        ASSERT_TRUE(m_base.WriteResourcesRow(material, "old", 3, rowid));
        ASSERT_TRUE(m_base.WriteResourcesRow(material, bytes.data(), static_cast<UINT>(bytes.size()), rowid));
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM resources"), "1");
    ASSERT_TRUE(m_base.GetItemFileOrRowData(material, data));
    EXPECT_EQ(Text(data), bytes);

    CString path;
    ASSERT_TRUE(m_base.GetMaterialDataPath(material, path));
    const fs::path file = winx::ToNativePath(path.GetString());
    EXPECT_EQ(file.filename(), "0a0b0c0d-1122-3344-5566-778899aabbcc__RES");
    EXPECT_FALSE(fs::exists(file));
    IStream* stream = nullptr;
    ASSERT_TRUE(m_base.OpenItemDataStream(material, &stream));
    EXPECT_EQ(ReadFile(file), bytes);  // the first stream leaves the file
    char head[3] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(head, sizeof head, &read), S_OK);
    EXPECT_EQ(std::string(head, read), bytes.substr(0, 3));
    IStream* held = stream;
    EXPECT_FALSE(m_base.OpenItemThumbnailStream(material, &held));  // the out pointer must be empty
    stream->Release();
    std::ofstream(file, std::ios::binary) << "from the file";
    ASSERT_TRUE(m_base.GetItemFileOrRowData(material, data));
    EXPECT_EQ(Text(data), "from the file");
}

}  // namespace

namespace {

TEST_F(ResourceStorageTest, DeletingAResourceRemovesItsFileOnlyWithItsCommitAndWhenUnshared)
{
    const std::string bytes = Bytes(1500, 9);
    const UINT note = NewNote();
    const UINT first = AddResource(note, bytes);
    const UINT second = AddResource(note, bytes);
    StoreAs(first, Form::File);
    StoreAs(second, Form::File);
    const fs::path file = AttachmentsFolder() / std::to_string(note) / (Md5Hex(bytes) + ".png");
    ASSERT_TRUE(fs::exists(file));

    {
        // Given up: the resource and its file stay.
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        ASSERT_TRUE(m_base.DeleteResource(tran, first, nullptr));
    }
    Change(note, [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::TITLE_QUALITY), 1); });
    EXPECT_TRUE(fs::exists(file));

    // An alternative follows its resource into the deleted list.
    const UINT alternative = AddResource(note, Bytes(10, 1));
    Change(first, [&](CTran& t, CItem& item) {
        ASSERT_NE(t.AddLink(&item, Aid(AttrDict::ALT_RESOURCE), 0x50, alternative), nullptr);
    });
    std::vector<UINT> deleted;
    Commit([&](CTran& t) {
        ASSERT_TRUE(m_base.DeleteResource(t, first, &deleted));
        EXPECT_TRUE(fs::exists(file));
    });
    EXPECT_EQ(deleted, (std::vector<UINT>{first, alternative}));
    EXPECT_TRUE(fs::exists(file)) << "the second resource still names it";
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(second, data));
    EXPECT_EQ(Text(data), bytes);

    Commit([&](CTran& t) { ASSERT_TRUE(m_base.DeleteResource(t, second, nullptr)); });
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

}  // namespace

namespace {

TEST_F(ResourceStorageTest, RowsKeyedByItemUidsGoTogether)
{
    const UINT first = NewNote();
    const UINT second = NewNote();
    {
        CExclusiveLockGuard hold(m_base.GetLock());
        for (const UINT uid : {first, second}) {
            LONGLONG rowid = 0;
            ASSERT_TRUE(m_base.WriteResourcesRow(uid, "row", 3, rowid));
        }
        ASSERT_TRUE(m_base.DeleteResourceRows({first}));
    }
    CBuffer data;
    EXPECT_FALSE(m_base.ReadResourcesRowByUid(first, data));
    EXPECT_TRUE(m_base.ReadResourcesRowByUid(second, data));
}

}  // namespace

namespace {

TEST_F(ResourceStorageTest, DataWrittenToAFileLeavesTheFileTheOnlyCopy)
{
    const UINT note = NewNote();
    const UINT resource = AddResource(note, Bytes(100, 3));
    StoreAs(resource, Form::Row);
    const std::string newer = Bytes(2000, 4);
    Change(resource, [&](CTran&, CItem& item) {
        CMemBlock block;
        ASSERT_TRUE(block.Create(newer.size(), false));
        ASSERT_TRUE(block.Write(newer.data(), newer.size(), 0));
        ASSERT_TRUE(m_base.WriteResourceDataToFile(item, block));
    });
    EXPECT_EQ(Rows("SELECT printf('%x', afl) FROM attrs WHERE uid = " + std::to_string(resource) +
                   " AND aid = " + std::to_string(Aid(AttrDict::RESOURCE_DATA))),
              "2");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM resources"), "0") << "the row went with the commit";
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(resource, data));
    EXPECT_EQ(Text(data), newer);
    EXPECT_TRUE(fs::exists(AttachmentsFolder() / std::to_string(note) / (Md5Hex(newer) + ".png")));
}

}  // namespace
