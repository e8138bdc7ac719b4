#include "qbclient/core/haystack/Haystack.h"

#include "qbclient/core/crypto/Crc32.h"

#include "testing/ChildProcess.h"
#include "testing/TempHome.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kMagic = kHaystackMagicActivityLog;

std::string NativePath(const char* name)
{
    return coralink::testing::TestHome() + "/" + name;
}

CString PathOf(const char* name)
{
    return winx::FromNativePath(NativePath(name));
}

std::string FileBytes(const char* name)
{
    std::ifstream in(NativePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const char* name, const std::string& bytes)
{
    std::ofstream(NativePath(name), std::ios::binary | std::ios::trunc) << bytes;
}

ULONGLONG FileSizeOf(const char* name)
{
    return std::filesystem::file_size(NativePath(name));
}

// A needle as it lies in the file.
std::string RawNeedle(DWORD magic, UINT key, UINT subKey, const std::string& data, DWORD flags = 0,
                      DWORD deleted = 0)
{
    NeedleHeader header;
    header.magic = magic;
    header.key = key;
    header.subKey = subKey;
    header.crc = ComputeCrc32(data.data(), data.size());
    header.size = static_cast<UINT>(data.size());
    header.flags = flags;
    header.deleted = deleted;
    BYTE bytes[kNeedleHeaderSize];
    header.Encode(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + data +
           std::string(NeedlePadding(header.size), '\0');
}

// Content that tells which needle it belongs to.
std::string Blob(UINT key, UINT subKey, size_t size)
{
    std::string blob(size, '\0');
    for (size_t i = 0; i < size; ++i)
        blob[i] = static_cast<char>(key * 31 + subKey * 7 + i * 13);
    return blob;
}

std::string Contents(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

bool WriteText(CHaystack& store, UINT key, UINT subKey, const std::string& data, DWORD flags = 0)
{
    return store.Write(key, subKey, data.data(), static_cast<UINT>(data.size()), flags);
}

std::string ReadText(const CHaystack& store, UINT key, UINT subKey, int mode = HAYSTACK_READ_EXACT)
{
    CBuffer buffer;
    if (!store.Read(key, subKey, buffer, mode))
        return "<none>";
    return Contents(buffer);
}

// Waits, at most a minute, until the condition holds.
bool WaitUntil(const std::function<bool()>& condition)
{
    return coralink::testing::WaitUntil(condition, std::chrono::minutes(1));
}

TEST(HaystackTest, NeedlesLieInTheFileAsDocumented)
{
    {
        CHaystack store(kMagic);
        ASSERT_TRUE(store.Open(PathOf("format"), HAYSTACK_OPEN_CREATE));
        ASSERT_TRUE(WriteText(store, 1, 2, "abc", 0x77));
        ASSERT_TRUE(WriteText(store, 3, 4, "12345678"));
    }
    const std::string expected = std::string("QBL2\x01\0\0\0\x02\0\0\0", 12) + "\x3d\xbe\xdb\xca" +
                                 std::string("\x03\0\0\0\x77\0\0\0\0\0\0\0abc\0\0\0\0\0", 20) +
                                 RawNeedle(kMagic, 3, 4, "12345678");
    EXPECT_EQ(FileBytes("format"), expected);
    EXPECT_EQ(expected.size(), 36u + 36u);
}

TEST(HaystackTest, RewritingEqualDataAppendsNothingAndKeepsFlags)
{
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("rewrite"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 7, 1, "first", 5));
    const ULONGLONG size = store.GetFileSize();

    EXPECT_TRUE(WriteText(store, 7, 1, "first", 9));
    EXPECT_EQ(store.GetFileSize(), size);
    DWORD flags = 0;
    ASSERT_TRUE(store.GetFlags(7, 1, flags));
    EXPECT_EQ(flags, 5u);

    EXPECT_TRUE(WriteText(store, 7, 1, "second!", 9));
    EXPECT_EQ(store.GetFileSize(), size + NeedleLength(7));
    EXPECT_EQ(store.GetSupersededBytes(), 5u);
    EXPECT_EQ(ReadText(store, 7, 1), "second!");
    ASSERT_TRUE(store.GetFlags(7, 1, flags));
    EXPECT_EQ(flags, 9u);
}

TEST(HaystackTest, EqualCrcWithDifferentBytesIsStillWritten)
{
    // Two nine-byte texts with the same CRC-32.
    const std::string first = "n09685295";
    const std::string second = "n12060020";
    ASSERT_EQ(ComputeCrc32(first.data(), first.size()), ComputeCrc32(second.data(), second.size()));

    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("collision"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 1, 1, first));
    ASSERT_TRUE(WriteText(store, 1, 1, second));
    EXPECT_EQ(ReadText(store, 1, 1), second);
    ASSERT_TRUE(store.Open(PathOf("collision"), 0));
    EXPECT_EQ(ReadText(store, 1, 1), second);
}

TEST(HaystackTest, ReadModesChooseBySubKey)
{
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("modes"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 5, 10, "ten"));
    ASSERT_TRUE(WriteText(store, 5, 20, "twenty"));
    ASSERT_TRUE(WriteText(store, 6, 15, "other key"));

    struct Case {
        int mode;
        UINT subKey;
        const char* expected;
    };
    const Case cases[] = {
        {HAYSTACK_READ_EXACT, 10, "ten"},
        {HAYSTACK_READ_EXACT, 15, "<none>"},
        {HAYSTACK_READ_EXACT_OR_ABOVE, 15, "twenty"},
        {HAYSTACK_READ_EXACT_OR_ABOVE, 25, "<none>"},
        {HAYSTACK_READ_EXACT_OR_ABOVE, 10, "ten"},
        {HAYSTACK_READ_EXACT_ABOVE_OR_BELOW, 25, "twenty"},
        {HAYSTACK_READ_EXACT_ABOVE_OR_BELOW, 5, "ten"},
        {HAYSTACK_READ_NEAREST, 20, "twenty"},
        {HAYSTACK_READ_NEAREST, 12, "ten"},
        {HAYSTACK_READ_NEAREST, 16, "twenty"},
        {HAYSTACK_READ_NEAREST, 15, "ten"},  // a tie goes to the one indexed first
        {HAYSTACK_READ_NEAREST, 0xFFFFFFFF, "twenty"},
        {HAYSTACK_READ_LARGEST, 0, "twenty"},
        {HAYSTACK_READ_SMALLEST, 99, "ten"},
        {6, 10, "<none>"},
        {-1, 10, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadText(store, 5, c.subKey, c.mode), c.expected) << "mode " << c.mode << " sub-key " << c.subKey;
    EXPECT_EQ(ReadText(store, 99, 10, HAYSTACK_READ_NEAREST), "<none>");

    // A read appends to what the buffer holds; a failed one leaves it alone.
    CBuffer buffer;
    buffer.Append("x:", 2);
    EXPECT_TRUE(store.Read(5, 10, buffer));
    EXPECT_FALSE(store.Read(5, 11, buffer));
    EXPECT_EQ(Contents(buffer), "x:ten");
}

TEST(HaystackTest, ListsKeysSubKeysAndNextKey)
{
    CHaystack store(kMagic);
    EXPECT_EQ(store.GetNextKey(), 0u);
    ASSERT_TRUE(store.Open(PathOf("lists"), HAYSTACK_OPEN_CREATE));
    EXPECT_EQ(store.GetNextKey(), 1u);
    std::vector<UINT> keys;
    EXPECT_FALSE(store.GetKeys(keys));

    ASSERT_TRUE(WriteText(store, 9, 3, "a"));
    ASSERT_TRUE(WriteText(store, 2, 1, "b"));
    ASSERT_TRUE(WriteText(store, 9, 1, "c"));
    ASSERT_TRUE(WriteText(store, 9, 2, ""));
    EXPECT_TRUE(store.GetKeys(keys));
    EXPECT_EQ(keys, (std::vector<UINT>{2, 9}));
    EXPECT_EQ(store.GetNextKey(), 10u);

    std::vector<UINT> subKeys = {7};  // appended to, then the whole vector sorted
    EXPECT_TRUE(store.GetSubKeys(9, subKeys));
    EXPECT_EQ(subKeys, (std::vector<UINT>{1, 2, 3, 7}));
    EXPECT_FALSE(store.GetSubKeys(4, subKeys));

    std::map<UINT, CBuffer> all;
    all[1].Append(">", 1);
    EXPECT_TRUE(store.ReadAll(9, all));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Contents(all[1]), ">c");
    EXPECT_EQ(Contents(all[2]), "");
    EXPECT_EQ(Contents(all[3]), "a");
    EXPECT_FALSE(store.ReadAll(4, all));
}

TEST(HaystackTest, RemovalsAreMarkedInTheFile)
{
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("remove"), HAYSTACK_OPEN_CREATE));
    for (UINT key = 1; key <= 4; ++key) {
        ASSERT_TRUE(WriteText(store, key, 1, "one"));
        ASSERT_TRUE(WriteText(store, key, 2, "two!"));
    }
    EXPECT_TRUE(store.RemoveNeedle(1, 2));
    EXPECT_FALSE(store.RemoveNeedle(1, 2));
    EXPECT_TRUE(store.RemoveKey(2));
    EXPECT_FALSE(store.RemoveKey(2));
    EXPECT_TRUE(store.RemoveKeys({3, 99}));
    EXPECT_EQ(store.GetDeletedBytes(), 4u + (3u + 4u) * 2);

    ASSERT_TRUE(store.Open(PathOf("remove"), 0));
    std::vector<UINT> keys;
    ASSERT_TRUE(store.GetKeys(keys));
    EXPECT_EQ(keys, (std::vector<UINT>{1, 4}));
    EXPECT_EQ(ReadText(store, 1, 1), "one");
    EXPECT_EQ(ReadText(store, 1, 2), "<none>");
    EXPECT_EQ(store.GetDeletedBytes(), 18u);
}

TEST(HaystackTest, RemovedNeedleStaysRemovedAfterReopenWhenOlderCopiesRemain)
{
    {
        CHaystack store(kMagic);
        ASSERT_TRUE(store.Open(PathOf("resurrect"), HAYSTACK_OPEN_CREATE));
        ASSERT_TRUE(WriteText(store, 1, 1, "old"));
        ASSERT_TRUE(WriteText(store, 1, 1, "newer"));
        ASSERT_TRUE(WriteText(store, 1, 2, "kept"));
        ASSERT_TRUE(store.RemoveNeedle(1, 1));
        EXPECT_EQ(ReadText(store, 1, 1), "<none>");
    }
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("resurrect"), 0));
    EXPECT_EQ(ReadText(store, 1, 1), "<none>");
    EXPECT_EQ(ReadText(store, 1, 2), "kept");
    std::vector<UINT> subKeys;
    ASSERT_TRUE(store.GetSubKeys(1, subKeys));
    EXPECT_EQ(subKeys, (std::vector<UINT>{2}));
    // The same dead bytes as the session that wrote the file counted.
    EXPECT_EQ(store.GetSupersededBytes(), 3u);
    EXPECT_EQ(store.GetDeletedBytes(), 5u);
}

// Writes past RLIMIT_FSIZE fail (EFBIG) while the limit is lowered.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

TEST(HaystackTest, FailedWritesAreReportedAndLoseNothing)
{
    const std::string big = Blob(1, 1, 8192);
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("failing"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 1, 1, big));
    ASSERT_TRUE(WriteText(store, 2, 1, "behind the limit"));
    const ULONGLONG size = store.GetFileSize();
    {
        const CFileSizeLimit limit(4096);
        // The mark of the second needle lies past the limit: its removal
        // fails and it stays; the first one's mark can be written.
        EXPECT_FALSE(store.RemoveNeedle(2, 1));
        EXPECT_EQ(ReadText(store, 2, 1), "behind the limit");
        EXPECT_TRUE(store.RemoveNeedle(1, 1));

        // An append fails whole: nothing is indexed, the file keeps its size.
        EXPECT_FALSE(WriteText(store, 3, 1, "new"));
        EXPECT_EQ(ReadText(store, 3, 1), "<none>");
        EXPECT_EQ(store.GetFileSize(), size);
    }
    ASSERT_TRUE(WriteText(store, 3, 1, "new"));
    ASSERT_TRUE(store.Open(PathOf("failing"), 0));
    std::vector<UINT> keys;
    ASSERT_TRUE(store.GetKeys(keys));
    EXPECT_EQ(keys, (std::vector<UINT>{2, 3}));
    EXPECT_EQ(ReadText(store, 2, 1), "behind the limit");
    EXPECT_EQ(ReadText(store, 3, 1), "new");
}

TEST(HaystackTest, DamagedTailIsCutOffAtOpenKeepingEveryWholeNeedle)
{
    const std::string good = RawNeedle(kMagic, 1, 1, "first") + RawNeedle(kMagic, 2, 1, "second", 0, 1) +
                             RawNeedle(kMagic, 3, 1, "third");
    const std::string next = RawNeedle(kMagic, 4, 1, "fourth needle");
    struct Case {
        const char* what;
        std::string tail;
    };
    const Case cases[] = {
        {"header cut short", next.substr(0, 20)},
        {"data cut short", next.substr(0, 30)},
        {"padding cut short", next.substr(0, next.size() - 2)},
        {"size far past the end", RawNeedle(kMagic, 4, 1, "x").substr(0, 16) + std::string("\xF0\xFF\xFF\xFF", 4) +
                                      std::string(12, '\0')},
        {"another magic", RawNeedle(kHaystackMagicAttic, 4, 1, "fourth needle") + next},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("damaged", good + c.tail);
        CHaystack store(kMagic);
        ASSERT_TRUE(store.Open(PathOf("damaged"), HAYSTACK_OPEN_AUTO_COMPACT));
        EXPECT_EQ(store.GetFileSize(), good.size());
        EXPECT_EQ(ReadText(store, 1, 1), "first");
        EXPECT_EQ(ReadText(store, 2, 1), "<none>");
        EXPECT_EQ(ReadText(store, 3, 1), "third");
        EXPECT_EQ(ReadText(store, 4, 1), "<none>");

        // What is appended now lies where the damage was, and survives.
        ASSERT_TRUE(WriteText(store, 5, 1, "after repair"));
        ASSERT_TRUE(store.Open(PathOf("damaged"), 0));
        EXPECT_EQ(ReadText(store, 3, 1), "third");
        EXPECT_EQ(ReadText(store, 5, 1), "after repair");
        EXPECT_EQ(FileSizeOf("damaged"), good.size() + NeedleLength(12));
    }
}

TEST(HaystackTest, OpenDispositions)
{
    CHaystack store(kMagic);
    EXPECT_FALSE(store.Open(PathOf("missing"), HAYSTACK_OPEN_EXISTING));
    EXPECT_FALSE(store.Open(PathOf("missing"), HAYSTACK_OPEN_EXISTING | HAYSTACK_OPEN_CREATE));
    EXPECT_FALSE(std::filesystem::exists(NativePath("missing")));
    EXPECT_FALSE(WriteText(store, 1, 1, "closed"));
    EXPECT_EQ(store.GetFileSize(), 0u);

    ASSERT_TRUE(store.Open(PathOf("kept"), 0));  // created
    ASSERT_TRUE(WriteText(store, 1, 1, "kept"));
    ASSERT_TRUE(store.Open(PathOf("kept"), HAYSTACK_OPEN_EXISTING));
    EXPECT_EQ(ReadText(store, 1, 1), "kept");
    ASSERT_TRUE(store.Open(PathOf("kept"), 0));
    EXPECT_EQ(ReadText(store, 1, 1), "kept");
    ASSERT_TRUE(store.Open(PathOf("kept"), HAYSTACK_OPEN_EXISTING | HAYSTACK_OPEN_CREATE));
    EXPECT_EQ(ReadText(store, 1, 1), "<none>");
    ASSERT_TRUE(WriteText(store, 1, 1, "again"));
    ASSERT_TRUE(store.Open(PathOf("kept"), HAYSTACK_OPEN_CREATE));
    EXPECT_EQ(store.GetFileSize(), 0u);
    EXPECT_EQ(store.GetNextKey(), 1u);
}

TEST(HaystackTest, CloseDeletesTheFileOnlyWithoutLiveNeedles)
{
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("empty"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 1, 1, "gone"));
    ASSERT_TRUE(store.RemoveKey(1));
    EXPECT_TRUE(store.Close(HAYSTACK_CLOSE_DELETE_IF_EMPTY));
    EXPECT_FALSE(std::filesystem::exists(NativePath("empty")));

    ASSERT_TRUE(store.Open(PathOf("live"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 1, 1, "stays"));
    EXPECT_TRUE(store.Close(HAYSTACK_CLOSE_DELETE_IF_EMPTY));
    EXPECT_TRUE(std::filesystem::exists(NativePath("live")));
    EXPECT_EQ(ReadText(store, 1, 1), "<none>");  // closed
}

TEST(HaystackTest, CompactionKeepsLiveNeedlesOnly)
{
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("compact"), HAYSTACK_OPEN_CREATE));
    ASSERT_TRUE(WriteText(store, 1, 1, "old", 1));
    ASSERT_TRUE(WriteText(store, 1, 1, "new one", 2));
    ASSERT_TRUE(WriteText(store, 1, 2, "sibling"));
    ASSERT_TRUE(WriteText(store, 2, 1, "removed"));
    ASSERT_TRUE(store.RemoveKey(2));

    ASSERT_TRUE(store.Compact());
    EXPECT_EQ(store.GetFileSize(), NeedleLength(7) * 2);
    EXPECT_EQ(store.GetDeletedBytes() + store.GetSupersededBytes(), 0u);
    EXPECT_EQ(ReadText(store, 1, 1), "new one");
    EXPECT_FALSE(std::filesystem::exists(NativePath("compact.tmp")));
    ASSERT_TRUE(WriteText(store, 3, 1, "after"));

    ASSERT_TRUE(store.Close(HAYSTACK_CLOSE_COMPACT));
    EXPECT_EQ(FileBytes("compact"),
              RawNeedle(kMagic, 1, 1, "new one", 2) + RawNeedle(kMagic, 1, 2, "sibling") + RawNeedle(kMagic, 3, 1, "after"));

    // Opening with the compact flag compacts on the spot.
    ASSERT_TRUE(store.Open(PathOf("compact"), 0));
    ASSERT_TRUE(store.RemoveNeedle(1, 2));
    ASSERT_TRUE(store.Open(PathOf("compact"), HAYSTACK_OPEN_COMPACT));
    EXPECT_EQ(store.GetFileSize(), NeedleLength(7) + NeedleLength(5));
    EXPECT_EQ(ReadText(store, 3, 1), "after");
}

// A store of `count` needles of 64 KiB under keys 1..count, of which the
// first `dead` are removed.
void BuildLargeStore(const char* name, UINT count, UINT dead)
{
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf(name), HAYSTACK_OPEN_CREATE));
    for (UINT key = 1; key <= count; ++key)
        ASSERT_TRUE(WriteText(store, key, 1, Blob(key, 1, 64 * 1024)));
    for (UINT key = 1; key <= dead; ++key)
        ASSERT_TRUE(store.RemoveKey(key));
}

TEST(HaystackTest, LargeFileIsCompactedInTheBackgroundWhileReadersRead)
{
    // 40 MiB, just over a quarter of it dead.
    constexpr UINT kCount = 640;
    constexpr UINT kDead = 170;
    BuildLargeStore("large", kCount, kDead);
    const ULONGLONG compactedSize = (kCount - kDead) * NeedleLength(64 * 1024);

    CHaystack store(kMagic);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::atomic<bool> opened{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            while (!opened)
                std::this_thread::yield();
            UINT key = kDead + 1 + r;
            while (!stop) {
                CBuffer buffer;
                if (!store.Read(key, 1, buffer) || Contents(buffer) != Blob(key, 1, 64 * 1024))
                    ++wrong;
                ++reads;
                key = key >= kCount ? kDead + 1 : key + 1;
            }
        });
    }
    ASSERT_TRUE(store.Open(PathOf("large"), HAYSTACK_OPEN_AUTO_COMPACT));
    opened = true;
    const bool compacted = WaitUntil([&] { return store.GetFileSize() == compactedSize; });
    // Let the readers go on a little against the new file too.
    const int readsAtSwitch = reads;
    WaitUntil([&] { return reads > readsAtSwitch + 100; });
    stop = true;
    for (std::thread& reader : readers)
        reader.join();

    ASSERT_TRUE(compacted);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(store.GetDeletedBytes(), 0u);
    ASSERT_TRUE(store.Open(PathOf("large"), 0));
    std::vector<UINT> keys;
    ASSERT_TRUE(store.GetKeys(keys));
    EXPECT_EQ(keys.size(), kCount - kDead);
    EXPECT_EQ(keys.front(), kDead + 1);
    EXPECT_EQ(ReadText(store, kCount, 1), Blob(kCount, 1, 64 * 1024));
}

TEST(HaystackTest, SmallFileIsNotCompactedWhateverIsDead)
{
    // 20 MiB, three quarters dead, but below the size where compaction pays.
    BuildLargeStore("small", 320, 240);
    const ULONGLONG size = FileSizeOf("small");
    {
        CHaystack store(kMagic);
        ASSERT_TRUE(store.Open(PathOf("small"), HAYSTACK_OPEN_AUTO_COMPACT));
        for (UINT key = 241; key <= 320; ++key)
            ASSERT_TRUE(WriteText(store, key, 1, Blob(key, 1, 64 * 1024)));  // equal: nothing written
        EXPECT_EQ(store.GetFileSize(), size);
    }  // the destructor waits for any compactor thread
    EXPECT_EQ(FileSizeOf("small"), size);
}

TEST(HaystackTest, CompactionIsConsideredAfterMoreThanAHundredRemovals)
{
    // 40 big needles of 1 MiB and 101 tiny ones.
    {
        CHaystack store(kMagic);
        ASSERT_TRUE(store.Open(PathOf("counted"), HAYSTACK_OPEN_CREATE));
        for (UINT key = 1; key <= 40; ++key)
            ASSERT_TRUE(WriteText(store, key, 1, Blob(key, 1, 1024 * 1024)));
        for (UINT key = 100; key < 201; ++key)
            ASSERT_TRUE(WriteText(store, key, 1, "tiny"));
    }
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("counted"), HAYSTACK_OPEN_AUTO_COMPACT));
    const ULONGLONG size = store.GetFileSize();
    // Eleven removals make more than a quarter dead; 89 more make 100 since
    // compaction was last considered (at open), still not more than 100.
    for (UINT key = 1; key <= 11; ++key)
        ASSERT_TRUE(store.RemoveKey(key));
    for (UINT key = 100; key < 189; ++key)
        ASSERT_TRUE(store.RemoveKey(key));
    EXPECT_EQ(store.GetFileSize(), size);

    ASSERT_TRUE(store.RemoveKey(189));  // the 101st
    const ULONGLONG compactedSize = 29 * NeedleLength(1024 * 1024) + 11 * NeedleLength(4);
    EXPECT_TRUE(WaitUntil([&] { return store.GetFileSize() == compactedSize; }));
    EXPECT_EQ(ReadText(store, 40, 1), Blob(40, 1, 1024 * 1024));
    EXPECT_EQ(ReadText(store, 200, 1), "tiny");
}

TEST(HaystackTest, AFileInUseIsRefusedToASecondProcessAndKeepsItsNeedles)
{
    using coralink::testing::ChildFolder;
    using coralink::testing::ChildRole;
    const std::string folder = ChildRole().empty() ? coralink::testing::TestHome() : ChildFolder();
    const CString path = winx::FromNativePath(folder + "/shared.activitylog");
    if (ChildRole() == "opener") {
        // Every way of opening, a truncating one too, is refused untouched.
        for (DWORD flags : {DWORD(0), HAYSTACK_OPEN_AUTO_COMPACT, HAYSTACK_OPEN_CREATE, HAYSTACK_OPEN_COMPACT}) {
            CHaystack other(kMagic);
            EXPECT_FALSE(other.Open(path, flags)) << flags;
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION) << flags;
            EXPECT_FALSE(other.Write(99, 1, "intruder", 8, 0));
        }
        return;
    }
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(path, HAYSTACK_OPEN_AUTO_COMPACT));
    for (UINT key = 1; key <= 20; ++key)
        ASSERT_TRUE(store.Write(key, 0, "needle", 6, 0));
    const ULONGLONG size = store.GetFileSize();

    EXPECT_EQ(coralink::testing::RunChild("opener", coralink::testing::TestHome()), 0);

    EXPECT_EQ(store.GetFileSize(), size);
    ASSERT_TRUE(store.Write(21, 0, "after", 5, 0));
    for (UINT key = 1; key <= 20; ++key) {
        CBuffer data;
        ASSERT_TRUE(store.Read(key, 0, data, 0)) << key;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()), "needle");
    }
    // Once it is closed, the file is free again.
    store.Close(0);
    CHaystack next(kMagic);
    EXPECT_TRUE(next.Open(path, 0));
}

TEST(HaystackTest, OpeningRemovesTheCopyOfACompactionThatWasCutShort)
{
    WriteFileBytes("cut.activitylog", RawNeedle(kMagic, 1, 0, "kept"));
    WriteFileBytes("cut.activitylog.tmp", RawNeedle(kMagic, 1, 0, "half"));
    CHaystack store(kMagic);
    ASSERT_TRUE(store.Open(PathOf("cut.activitylog"), 0));
    EXPECT_FALSE(std::filesystem::exists(NativePath("cut.activitylog.tmp")));
    CBuffer data;
    ASSERT_TRUE(store.Read(1, 0, data, 0));
    EXPECT_EQ(data.GetSize(), 4u);
}

TEST(HaystackTest, MultimapHasPair)
{
    const std::multimap<UINT, UINT> map = {{1, 10}, {1, 11}, {2, 10}};
    EXPECT_TRUE(MultimapHasPair(map, 1, 11));
    EXPECT_TRUE(MultimapHasPair(map, 2, 10));
    EXPECT_FALSE(MultimapHasPair(map, 2, 11));
    EXPECT_FALSE(MultimapHasPair(map, 3, 10));
}

}  // namespace
