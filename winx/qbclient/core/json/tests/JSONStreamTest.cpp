#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONStream.h"
#include "qbclient/core/json/JSONValue.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::u16string Compact(const CJSONValue& value)
{
    CString text;
    EXPECT_TRUE(value.ToString(text, JSON_COMPACT));
    return text.Str();
}

std::string Home()
{
    return coralink::testing::TestHome();
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int CountFiles(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

CBuffer BufferOf(const std::string& bytes)
{
    CBuffer buffer;
    buffer.Append(bytes.data(), static_cast<UINT>(bytes.size()));
    return buffer;
}

TEST(JSONStreamTest, ByteBuffersFindTheirEncodingFromTheByteOrderMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        UINT flags;
    };
    const Case cases[] = {
        {"UTF-16LE with BOM", std::string("\xFF\xFE[\0001\0]\0", 8), 0},
        {"UTF-16BE with BOM", std::string("\xFE\xFF\0[\0001\0]", 8), 0},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[1]", JSON_UTF16},
        {"UTF-8 without BOM", "[1]", 0},
        {"UTF-16LE by flag", std::string("[\0001\0]\0", 6), JSON_UTF16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBuffer buffer = BufferOf(c.bytes);
        CJSONBufferStream stream(buffer, c.flags);
        char16_t units[256];
        UINT count = 0;
        ASSERT_TRUE(stream.Read(units, 255, count));
        EXPECT_EQ(std::u16string(units, count), u"[1]");
        EXPECT_FALSE(stream.Read(units, 255, count));
        EXPECT_EQ(count, 0u);
    }
}

TEST(JSONStreamTest, BigEndianBufferIsSwappedInPlace)
{
    CBuffer buffer = BufferOf(std::string("\xFE\xFF\0[\0001\0]", 8));
    CJSONReader reader;
    std::unique_ptr<CJSONValue> value = reader.ParseBuffer(buffer);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(Compact(*value), u"[1]");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()),
              std::string("\xFF\xFE[\0001\0]\0", 8));
}

TEST(JSONStreamTest, TextStreamsSkipTheirByteOrderMark)
{
    CJSONReader reader;
    std::unique_ptr<CJSONObject> object = reader.ParseObjectUtf8("\xEF\xBB\xBF{}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetCount(), 0);

    EXPECT_NE(reader.ParseString(u"\uFEFF[]"), nullptr);

    // Byte-swapped UTF-16 text: the reader works on a swapped copy and
    // leaves the caller's text as it was.
    const CString swapped(u"\uFFFE\u5B00\u3100\u5D00");  // "[1]" with its bytes swapped
    std::unique_ptr<CJSONValue> value = reader.ParseString(swapped);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(Compact(*value), u"[1]");
    EXPECT_EQ(swapped, u"\uFFFE\u5B00\u3100\u5D00");

    // A stream over a writable string swaps it in place.
    CString target(u"\uFFFE\u5B00\u3100\u5D00");
    CJSONStringStream stream(target, 0);
    char16_t units[256];
    UINT count = 0;
    ASSERT_TRUE(stream.Read(units, 255, count));
    EXPECT_EQ(std::u16string(units, count), u"[1]");
    EXPECT_EQ(target, u"\uFEFF[1]");
}

TEST(JSONStreamTest, ReadOnlyStreamsRefuseWrites)
{
    const CString text(u"[]");
    CJSONStringStream stream(text, 0);
    EXPECT_FALSE(CJSONNull().Write(stream, 0, 0));
    const std::string utf8("[]");
    CJSONStdStringStream utf8Stream(utf8, 0);
    EXPECT_FALSE(CJSONNull().Write(utf8Stream, 0, 0));
}

TEST(JSONStreamTest, FileStreamWritesTheWholeFileOrNothing)
{
    const std::string path = Home() + "/out.json";
    CJSONObject object;
    object.SetString(u"name", u"caf\u00e9");
    {
        CJSONFileStream stream(JSON_BOM);
        ASSERT_TRUE(stream.Create(CString(path.c_str())));
        ASSERT_TRUE(object.Write(stream, JSON_BOM, 0));
        ASSERT_TRUE(stream.Commit());
    }
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF{\r\n\t\"name\" : \"caf\xC3\xA9\"\r\n}\r\n");

    CJSONReader reader;
    std::unique_ptr<CJSONObject> read = reader.ParseObjectFile(CString(path.c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetStringOrEmpty(u"name"), u"caf\u00e9");

    // A write that is never committed leaves the old file and no stray
    // file behind.
    const int files = CountFiles(Home());
    {
        CJSONFileStream stream(0);
        ASSERT_TRUE(stream.Create(CString(path.c_str())));
        ASSERT_TRUE(CJSONArray().Write(stream, 0, 0));
    }
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF{\r\n\t\"name\" : \"caf\xC3\xA9\"\r\n}\r\n");
    EXPECT_EQ(CountFiles(Home()), files);

    // UTF-16 with its BOM, replacing the file.
    {
        CJSONFileStream stream(JSON_UTF16 | JSON_BOM);
        ASSERT_TRUE(stream.Create(CString(path.c_str())));
        ASSERT_TRUE(CJSONArray().Write(stream, JSON_COMPACT, 0));
        ASSERT_TRUE(stream.Commit());
    }
    EXPECT_EQ(ReadBytes(path), std::string("\xFF\xFE[\0]\0", 6));
    EXPECT_NE(reader.ParseFile(CString(path.c_str())), nullptr);
}

TEST(JSONStreamTest, FileStreamRefusesWhatIsNotARegularFile)
{
    const std::string fifo = Home() + "/pipe.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CJSONFileStream stream(0);
    EXPECT_FALSE(stream.Open(CString(fifo.c_str())));
    EXPECT_NE(stream.GetLastError(), 0u);

    CJSONReader reader;
    EXPECT_EQ(reader.ParseFile(CString(fifo.c_str())), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_CANT_OPEN_FILE);

    CJSONFileStream nowhere(0);
    EXPECT_FALSE(nowhere.Create(CString((Home() + "/no/such/folder/x.json").c_str())));
}

}  // namespace
