// CSyncRecvChanges: folding the chunks of a pass into one set of final
// changes per item kind.

#include "qbclient/sync/download/SyncRecvChanges.h"

#include "qbclient/sync/download/ChangeFolding.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncLog.h"

#include <unordered_set>
#include <vector>

namespace qbsync {

using quillbox::orbis::Resource;
using quillbox::orbis::SyncChunk;

bool CSyncRecvChanges::IsExpungePending(const std::string& guid)
{
    return m_pBase->HasPendingExpunge(ParseGuid(guid));
}

void CSyncRecvChanges::ConsolidateSyncChunks(const CSyncChunkList& chunks)
{
    SyncLogDebug(u"CSyncRecvChanges::ConsolidateSyncChunks: consolidating %d sync chunks for local reconciliation\n",
                 static_cast<int>(chunks.size()));
    const auto isPending = [this](const std::string& guid) { return IsExpungePending(guid); };
    CSyncChangeSets& sets = m_changes;
    for (const SyncChunk& chunk : chunks) {
        FoldUpdates(chunk.notebooks, sets.notebooks, isPending);
        FoldUpdates(chunk.notes, sets.notes, isPending);
        FoldUpdates(chunk.resources, sets.resources, isPending);
        FoldUpdates(chunk.tags, sets.tags, isPending);
        FoldUpdates(chunk.searches, sets.searches, isPending);
        FoldUpdates(chunk.linkedNotebooks, sets.linkedNotebooks, isPending);
        if (chunk.preferences.updateSequenceNum > sets.preferences.updateSequenceNum)
            sets.preferences = chunk.preferences;
    }
    // An expunge wins over every update of the same GUID, also a later one.
    for (const SyncChunk& chunk : chunks) {
        FoldExpunges(chunk.expungedNotebooks, sets.expungedNotebooks, sets.notebooks);
        FoldExpunges(chunk.expungedNotes, sets.expungedNotes, sets.notes);
        FoldExpunges(chunk.expungedTags, sets.expungedTags, sets.tags);
        FoldExpunges(chunk.expungedSearches, sets.expungedSearches, sets.searches);
        FoldExpunges(chunk.expungedLinkedNotebooks, sets.expungedLinkedNotebooks, sets.linkedNotebooks);
    }
    // The note download fetches the resources of the notes it fetches.
    if (!sets.resources.empty() && !sets.notes.empty())
        DropResourcesOfNotes(sets.resources, sets.notes);
    if (!sets.resources.empty() && !sets.expungedNotes.empty())
        DropResourcesOfNotes(sets.resources, sets.expungedNotes);

    SyncLogInfo(u"[SyncRecvChanges] Receiving account changes");
    SyncLogInfo(u"* expunge %u notebooks, %u notes, %u tags, %u searches, %u linked notebooks",
                static_cast<UINT>(sets.expungedNotebooks.size()), static_cast<UINT>(sets.expungedNotes.size()),
                static_cast<UINT>(sets.expungedTags.size()), static_cast<UINT>(sets.expungedSearches.size()),
                static_cast<UINT>(sets.expungedLinkedNotebooks.size()));
    SyncLogInfo(u"* update %u notebooks, %u notes, %u resources, %u tags, %u searches, %u linked notebooks",
                static_cast<UINT>(sets.notebooks.size()), static_cast<UINT>(sets.notes.size()),
                static_cast<UINT>(sets.resources.size()), static_cast<UINT>(sets.tags.size()),
                static_cast<UINT>(sets.searches.size()), static_cast<UINT>(sets.linkedNotebooks.size()));
}

}  // namespace qbsync
