#pragma once
// The part of the stand-in service's model that answers the sync calls:
// per account, the containers with the USN of their latest version and the
// expunges, and the chunk a getFilteredSyncChunk request gets (rules in
// README.md).

#include "qbclient/api/orbis/Types_types.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace coralink::testing {

struct StandInExpunge {
    enum class Kind { Notebook, Tag, Search };
    Kind kind = Kind::Tag;
    std::string guid;
    int32_t usn = 0;
};

struct StandInAccountSync {
    std::vector<quillbox::orbis::Notebook> notebooks;
    std::vector<quillbox::orbis::SavedSearch> searches;
    // Notes as the service stores them; a chunk strips their bodies.
    std::vector<quillbox::orbis::Note> notes;
    std::vector<StandInExpunge> expunged;
    int64_t fullSyncBefore = 0;
    int64_t uploaded = 0;
    int32_t currentDevicesUsed = 1;
    // Sent only when not 0.
    int64_t userMaxMessageEventId = 0;
    // The account's preferences (updateSequenceNum 0: none).
    quillbox::orbis::Preferences preferences;
    // A business's workspaces, each with the USN of its latest version.
    std::vector<std::pair<int32_t, quillbox::orbis::GetWorkspaceResponse>> workspaces;
    // Notebooks a notebookGuids filter may not name (PERMISSION_DENIED
    // "filter.notebookGuids.userId").
    std::set<std::string> deniedNotebookFilters;
};

// The chunk after `afterUSN`: it covers the next `maxEntries` USNs up to
// `updateCount` and holds the items (of the kinds the filter asks for)
// whose latest USN lies in them; chunkHighUSN is the last USN covered, 0
// when nothing lies after `afterUSN`.
void BuildSyncChunk(const StandInAccountSync& account, const std::vector<quillbox::orbis::Tag>& tags,
                    int32_t updateCount, int32_t afterUSN, int32_t maxEntries,
                    const quillbox::orbis::SyncChunkFilter& filter, quillbox::orbis::SyncChunk& chunk);

}  // namespace coralink::testing
