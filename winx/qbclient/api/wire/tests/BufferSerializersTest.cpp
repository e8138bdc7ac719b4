// Service structures in byte buffers and files: round trips, refusal of
// bytes that claim more than they hold, and the file transport's errors.

#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/api/wire/FileTransport.h"

#include "qbclient/core/files/File.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using apache::thrift::transport::TTransportException;
using quillbox::orbis::Notebook;

Notebook Travel()
{
    Notebook notebook;
    notebook.__set_guid("2c9d3a6e-1f4b-4c8a-9e07-5b1d2f3a4c5e");
    notebook.__set_name("Travel");
    notebook.__set_updateSequenceNum(42);
    return notebook;
}

TEST(BufferSerializersTest, ANotebookRoundTripsAndAnEmptyBufferDoesNotDecode)
{
    CBuffer bytes;
    ASSERT_TRUE(qbsync::SerializeNotebook(Travel(), bytes));
    Notebook read;
    ASSERT_TRUE(qbsync::DeserializeNotebook(read, bytes));
    EXPECT_TRUE(read == Travel());

    EXPECT_FALSE(qbsync::DeserializeNotebook(read, CBuffer()));
}

TEST(BufferSerializersTest, AStoredLengthPastTheEndIsRefusedBeforeAnyAllocation)
{
    // Field 2 (name, a string) claiming 2 GiB of text in a 9-byte blob.
    const unsigned char bytes[] = {0x0B, 0x00, 0x02, 0x7F, 0xFF, 0xFF, 0xF0, 'T', 'r'};
    CBuffer blob;
    ASSERT_TRUE(blob.SetBytes(bytes, sizeof(bytes)));
    Notebook read;
    EXPECT_FALSE(qbsync::DeserializeNotebook(read, blob));
}

TEST(BufferSerializersTest, StoredNotebookStructsReadBackFromTheDatabase)
{
    CQBBase base;
    ASSERT_TRUE(base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE));
    const UINT item = base.GetBaseItemUid();
    Notebook read;
    EXPECT_FALSE(qbsync::LoadNotebookStruct(base, item, read));
    {
        CSharedLockGuard hold(&base.GetLock());
        CTran tran(&base);
        ASSERT_TRUE(qbsync::StoreNotebookStruct(base, tran, item, Travel()));
        quillbox::orbis::UserProfile profile;
        profile.__set_name("Alice");
        ASSERT_TRUE(qbsync::StoreUserProfile(base, tran, item, profile));
        EXPECT_TRUE(qbsync::LoadNotebookStruct(base, item, read, &tran));
        ASSERT_TRUE(tran.Commit());
    }
    EXPECT_TRUE(qbsync::LoadNotebookStruct(base, item, read));
    EXPECT_TRUE(read == Travel());
    base.Close();
}

TEST(FileTransportTest, ReadsAndWritesTheFileAndReportsEachFailureByItsMessage)
{
    const CString path(storetest::FilePath("notes.changes").c_str());
    CFile file;
    auto transport = std::make_shared<Orbis::TFileTransport>(&file);
    EXPECT_FALSE(transport->isOpen());
    try {
        transport->open();
        ADD_FAILURE() << "a transport without an open file cannot open";
    } catch (const TTransportException& failure) {
        EXPECT_EQ(failure.getType(), TTransportException::NOT_OPEN);
        EXPECT_STREQ(failure.what(), "Cannot open TFileTransport.");
    }

    ASSERT_TRUE(file.Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    transport->open();
    CBoundedBinaryProtocol protocol(transport);
    Travel().write(&protocol);
    transport->flush();
    ASSERT_TRUE(file.Seek64(0, FILE_BEGIN));
    Notebook read;
    read.read(&protocol);
    EXPECT_TRUE(read == Travel());
    EXPECT_EQ(transport->RemainingInputBytes(), 0u);
    file.Close();

    // A file opened for reading only cannot be written.
    ASSERT_TRUE(file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    const uint8_t byte = 0;
    try {
        transport->write(&byte, 1);
        ADD_FAILURE() << "a read-only file takes no bytes";
    } catch (const TTransportException& failure) {
        EXPECT_STREQ(failure.what(), "TFileTransport cannot write.");
    }
}

}  // namespace
