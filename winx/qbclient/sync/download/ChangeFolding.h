#pragma once
// The pieces that the account's and a linked notebook's download passes
// share: folding chunk items into the final changes of a pass, queueing
// writer tasks, and cutting the notes and resources to download into
// batches of download tasks.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/SyncChunkCache.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qbsync {

// Each item's newest version replaces the one held, unless `isPending` (the
// user deleted the item here and has not sent the deletion yet).
template <class Item, class Pending>
void FoldUpdates(const std::vector<Item>& items, std::unordered_map<std::string, Item>& map, Pending&& isPending)
{
    for (const Item& item : items) {
        if (!isPending(item.guid))
            map[item.guid] = item;
    }
}

// Queues a writer task on the database writer and in `list`, counting its
// items into the thread's progress total. `task` is borrowed: the list and
// the writer hold their own references.
inline void QueueWriterTask(CSyncBaseWriterTaskList& list, CSyncBaseWriterTask* task, size_t items)
{
    const std::uintptr_t threadValue = CSyncLog::GetThreadSyncLogValue();
    list.Add(task);
    GetSyncBaseWriter()->AddTask(task, threadValue);
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(items));
}

inline void QueueWriterTask(CSyncBaseWriterTaskList& list, const CRefCountPtr<CSyncBaseWriterTask>& task, size_t items)
{
    QueueWriterTask(list, task.Get(), items);
}

// An expunge wins over every update of the same GUID.
template <class Item>
void FoldExpunges(const std::vector<std::string>& guids, std::set<std::string>& expunged,
                  std::unordered_map<std::string, Item>& map)
{
    for (const std::string& guid : guids) {
        expunged.insert(guid);
        map.erase(guid);
    }
}

// Drops the resources whose note is among `noteGuids` (the note download
// fetches them with their notes).
template <class NoteGuids>
void DropResourcesOfNotes(std::unordered_map<std::string, quillbox::orbis::Resource>& resources,
                          const NoteGuids& noteGuids)
{
    std::erase_if(resources, [&](const auto& entry) { return noteGuids.count(entry.second.noteGuid) != 0; });
}

// The debug lines of one paging: before a request (from, max entries) and
// after it (high USN, the service's update count).
struct CChunkPagingLines {
    const char16_t* asking;
    const char16_t* got;
};

// Pages sync chunks into `chunks` from `from` while below `target` (the
// first chunk's updateCount when `target` is 0), counting the progress.
// `fetch(chunk, from)` gets one chunk of at most `maxEntries`; false stops
// the paging. A chunk that does not move forward ends it too; a stop
// request throws CSyncException.
void PageSyncChunks(CSyncChunkList& chunks, int32_t from, int32_t target, int32_t maxEntries,
                    const CChunkPagingLines& lines,
                    const std::function<bool(quillbox::orbis::SyncChunk&, int32_t)>& fetch);

// Items per download task: an eighth of the pass's items, 50 to 250.
inline size_t DownloadBatchSize(size_t count)
{
    constexpr size_t kMinItemsPerTask = 50;
    constexpr size_t kMaxItemsPerTask = 250;
    return std::clamp<size_t>(count / 8, kMinItemsPerTask, kMaxItemsPerTask);
}

// The values of a map, in its iteration order.
template <class Map>
std::vector<typename Map::mapped_type> MapValues(const Map& map)
{
    std::vector<typename Map::mapped_type> values;
    values.reserve(map.size());
    for (const auto& entry : map)
        values.push_back(entry.second);
    return values;
}

// Copies of the items in batches of DownloadBatchSize, each handed to
// `submit` (which takes the batch over), the last one partial.
template <class Item, class Submit>
void SubmitInBatches(const std::vector<const Item*>& items, Submit&& submit)
{
    const size_t batchSize = DownloadBatchSize(items.size());
    std::vector<std::unique_ptr<Item>> batch;
    for (const Item* item : items) {
        batch.push_back(std::make_unique<Item>(*item));
        if (batch.size() == batchSize)
            submit(batch);
    }
    if (!batch.empty())
        submit(batch);
}

// The uids of the notes and resources stored here without their bodies.
inline constexpr const char16_t* kPartialNotesSql = u"SELECT uid FROM note_attr WHERE partial_sync == 1 ORDER BY uid";
inline constexpr const char16_t* kPartialResourcesSql =
    u"SELECT uid FROM resource_attr WHERE partial_sync == 1 ORDER BY uid";

// With on-demand sync: the items of `map` that are stored at once without
// their bodies, moved out of it with their USN unset (so that the bodies
// are fetched when opened): those not known here and those kept without
// content, whose uids `partialSql` lists. Items stored with content stay in
// the map for download.
template <class Item>
std::vector<std::unique_ptr<Item>> TakeOnDemandItems(CQBBase& base, std::unordered_map<std::string, Item>& map,
                                                     const char16_t* partialSql)
{
    std::vector<std::unique_ptr<Item>> direct;
    if (map.empty())
        return direct;
    std::vector<UINT> partial;
    account::QueryUids(base, partialSql, {}, CString(), partial);
    std::sort(partial.begin(), partial.end());
    for (auto it = map.begin(); it != map.end();) {
        UINT uid = 0;
        if (!base.GetItemUid(ParseGuid(it->first), uid) || uid == 0 ||
            std::binary_search(partial.begin(), partial.end(), uid)) {
            direct.push_back(std::make_unique<Item>(std::move(it->second)));
            direct.back()->__isset.updateSequenceNum = false;
            it = map.erase(it);
        } else {
            ++it;
        }
    }
    return direct;
}

// With on-demand sync: writer tasks, in `list`, for the notes and the
// resources that TakeOnDemandItems takes out of the maps, stored in
// `noteContext`. `prepareNote`, when given, completes each note first.
void QueueOnDemandWrites(CQBBase* base, void* syncContext, CSyncBaseWriterTaskList& list,
                         std::unordered_map<std::string, quillbox::orbis::Note>& notes,
                         std::unordered_map<std::string, quillbox::orbis::Resource>& resources, int noteContext,
                         const std::function<void(quillbox::orbis::Note&)>& prepareNote = {});

// The notes newest first (the later of created and updated); equal times
// keep the map's order.
inline std::vector<const quillbox::orbis::Note*> NotesNewestFirst(
    const std::unordered_map<std::string, quillbox::orbis::Note>& notes)
{
    std::vector<const quillbox::orbis::Note*> order;
    order.reserve(notes.size());
    for (const auto& entry : notes)
        order.push_back(&entry.second);
    const auto newest = [](const quillbox::orbis::Note* note) { return std::max(note->created, note->updated); };
    std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) { return newest(a) > newest(b); });
    return order;
}

template <class Map>
std::vector<const typename Map::mapped_type*> MapItems(const Map& map)
{
    std::vector<const typename Map::mapped_type*> items;
    items.reserve(map.size());
    for (const auto& entry : map)
        items.push_back(&entry.second);
    return items;
}

}  // namespace qbsync
