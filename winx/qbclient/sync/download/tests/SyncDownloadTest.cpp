// The chunk cache file and the consolidation of a pass's chunks.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/download/SyncChunkCache.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace accountsynctest;
using namespace qbsync;
using quillbox::orbis::SyncChunk;

SyncChunk ChunkOf(int32_t high, std::vector<quillbox::orbis::Tag> tags = {})
{
    SyncChunk chunk;
    chunk.__set_chunkHighUSN(high);
    chunk.__set_updateCount(high);
    if (!tags.empty())
        chunk.__set_tags(tags);
    return chunk;
}

class SyncDownloadTest : public CAccountSyncTest {
protected:
    quillbox::orbis::Tag NamedTag(const char* guid, const std::string& name)
    {
        auto tag = Tag(name);
        tag.__set_guid(guid);
        return tag;
    }
};

TEST_F(SyncDownloadTest, TheChunkCacheKeepsStateAndChunksAndIgnoresAShortOrCutFile)
{
    CSyncChunkCache cache(&m_base, u".changes");
    quillbox::orbis::SyncState state;
    state.__set_updateCount(700);
    CSyncChunkList chunks = {ChunkOf(250, {NamedTag("a-1", std::string(300, 'x'))}), ChunkOf(500), ChunkOf(700)};
    ASSERT_TRUE(cache.Save(state, chunks));

    quillbox::orbis::SyncState loadedState;
    CSyncChunkList loaded;
    ASSERT_TRUE(cache.Load(loadedState, loaded));
    EXPECT_EQ(loadedState.updateCount, 700);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(loaded == chunks);
    EXPECT_TRUE(syncLog.AnyLineContains("* saved 3 sync chunks, updateCount=700"));
    EXPECT_TRUE(syncLog.AnyLineContains("* loaded 3 sync chunks, updateCount=700"));

    // Cut in the middle of the last chunk: nothing of it counts.
    const auto size = std::filesystem::file_size(CachePath());
    std::filesystem::resize_file(CachePath(), size - 3);
    loaded.clear();
    EXPECT_FALSE(cache.Load(loadedState, loaded));
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(loadedState.updateCount, 0);

    // A file below 256 bytes is not read.
    std::filesystem::resize_file(CachePath(), 255);
    EXPECT_FALSE(cache.Load(loadedState, loaded));
}

TEST_F(SyncDownloadTest, ConsolidationKeepsEachItemsLastVersionAndLetsExpungesWin)
{
    CSyncRecvChanges receiver(&m_base, nullptr, nullptr);
    SyncChunk first = ChunkOf(10, {NamedTag("t-1", "one"), NamedTag("t-2", "expunged later")});
    first.__set_expungedTags({"t-3"});
    first.preferences.__set_updateSequenceNum(5);
    first.__isset.preferences = true;
    SyncChunk second = ChunkOf(20, {NamedTag("t-1", "one again"), NamedTag("t-3", "came back")});
    second.__set_expungedTags({"t-2", "t-3"});
    second.preferences.__set_updateSequenceNum(3);
    second.__isset.preferences = true;
    quillbox::orbis::Note note;
    note.__set_guid("n-1");
    second.__set_notes({note});
    quillbox::orbis::Resource ofTheNote;
    ofTheNote.__set_guid("r-1");
    ofTheNote.__set_noteGuid("n-1");
    quillbox::orbis::Resource alone;
    alone.__set_guid("r-2");
    alone.__set_noteGuid("n-9");
    second.__set_resources({ofTheNote, alone});

    receiver.ConsolidateSyncChunks({first, second});
    const CSyncChangeSets& sets = receiver.GetChangeSets();
    ASSERT_EQ(sets.tags.size(), 1u);
    EXPECT_EQ(sets.tags.at("t-1").name, "one again");
    EXPECT_EQ(sets.expungedTags, (std::set<std::string>{"t-2", "t-3"}));
    EXPECT_EQ(sets.preferences.updateSequenceNum, 5);
    ASSERT_EQ(sets.resources.size(), 1u) << "the note's resource comes with the note";
    EXPECT_EQ(sets.resources.count("r-2"), 1u);
    EXPECT_TRUE(syncLog.AnyLineContains("* update 0 notebooks, 1 notes, 1 resources, 1 tags, 0 searches, 0 linked notebooks"));
}

}  // namespace
