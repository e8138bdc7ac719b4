#include "testing/service/StandInSyncModel.h"

#include <algorithm>

namespace coralink::testing {

using namespace quillbox::orbis;

namespace {

// The items of `items` whose USN lies in (low, high], in USN order.
template <class Item>
std::vector<Item> ItemsBetween(const std::vector<Item>& items, int32_t low, int32_t high)
{
    std::vector<Item> found;
    for (const Item& item : items) {
        if (item.updateSequenceNum > low && item.updateSequenceNum <= high)
            found.push_back(item);
    }
    std::sort(found.begin(), found.end(),
              [](const Item& a, const Item& b) { return a.updateSequenceNum < b.updateSequenceNum; });
    return found;
}

// A chunk's note: metadata only.
void StripBodies(Note& note)
{
    note.content.clear();
    note.__isset.content = false;
    for (Resource& resource : note.resources) {
        for (Data* data : {&resource.data, &resource.recognition, &resource.alternateData}) {
            data->body.clear();
            data->__isset.body = false;
        }
    }
}

}  // namespace

void BuildSyncChunk(const StandInAccountSync& account, const std::vector<Tag>& tags, int32_t updateCount,
                    int32_t afterUSN, int32_t maxEntries, const SyncChunkFilter& filter, SyncChunk& chunk)
{
    chunk = SyncChunk();
    chunk.__set_currentTime(0);
    chunk.__set_updateCount(updateCount);
    if (afterUSN >= updateCount || maxEntries <= 0) {
        chunk.__set_chunkHighUSN(0);
        return;
    }
    const int32_t high = std::min(updateCount, afterUSN + maxEntries);
    chunk.__set_chunkHighUSN(high);
    // A notebookGuids filter narrows notebooks and notes to those notebooks.
    const bool narrowed = filter.__isset.notebookGuids;
    const auto inFilter = [&](const std::string& guid) { return !narrowed || filter.notebookGuids.count(guid) != 0; };
    if (filter.__isset.includeNotebooks && filter.includeNotebooks) {
        std::vector<Notebook> notebooks = ItemsBetween(account.notebooks, afterUSN, high);
        std::erase_if(notebooks, [&](const Notebook& notebook) { return !inFilter(notebook.guid); });
        chunk.__set_notebooks(notebooks);
    }
    // A business's chunks carry its workspaces (the whole business's pass,
    // not a notebook's).
    if (!narrowed) {
        for (const auto& [usn, workspace] : account.workspaces) {
            if (usn > afterUSN && usn <= high) {
                chunk.workspaces.push_back(workspace);
                chunk.__isset.workspaces = true;
            }
        }
    }
    if (filter.__isset.includeTags && filter.includeTags)
        chunk.__set_tags(ItemsBetween(tags, afterUSN, high));
    if (filter.__isset.includeSearches && filter.includeSearches)
        chunk.__set_searches(ItemsBetween(account.searches, afterUSN, high));
    if (filter.__isset.includeNotes && filter.includeNotes) {
        std::vector<Note> notes = ItemsBetween(account.notes, afterUSN, high);
        std::erase_if(notes, [&](const Note& note) { return !inFilter(note.notebookGuid); });
        for (Note& note : notes)
            StripBodies(note);
        if (!notes.empty())
            chunk.__set_notes(notes);
    }
    const int32_t preferencesUsn = account.preferences.updateSequenceNum;
    if (filter.__isset.includePreferences && filter.includePreferences && preferencesUsn > afterUSN &&
        preferencesUsn <= high)
        chunk.__set_preferences(account.preferences);
    if (!filter.__isset.includeExpunged || !filter.includeExpunged)
        return;
    for (const StandInExpunge& expunge : account.expunged) {
        if (expunge.usn <= afterUSN || expunge.usn > high)
            continue;
        switch (expunge.kind) {
        case StandInExpunge::Kind::Notebook:
            chunk.expungedNotebooks.push_back(expunge.guid);
            chunk.__isset.expungedNotebooks = true;
            break;
        case StandInExpunge::Kind::Tag:
            chunk.expungedTags.push_back(expunge.guid);
            chunk.__isset.expungedTags = true;
            break;
        case StandInExpunge::Kind::Search:
            chunk.expungedSearches.push_back(expunge.guid);
            chunk.__isset.expungedSearches = true;
            break;
        }
    }
}

}  // namespace coralink::testing
