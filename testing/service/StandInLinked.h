#pragma once
// The stand-in service's linked notebooks: what a share or a published
// notebook opens of its owner's account.

#include "testing/service/StandInService.h"

#include "qbclient/api/orbis/Types_types.h"

#include <string>
#include <vector>

namespace coralink::testing {

// Keeps of an owner's chunk only the shared notebook, its notes and their
// resources; the owner's other notebooks, tags, searches and expunges of
// other kinds stay out.
void RestrictChunkToNotebook(const std::string& notebookGuid, const std::vector<quillbox::orbis::Note>& ownerNotes,
                             quillbox::orbis::SyncChunk& chunk);

// The record getSharedNotebookByAuth answers for a share of `owner`.
quillbox::orbis::SharedNotebook SharedNotebookRecord(const StandInSharedNotebook& shared, const StandInUser& owner);

// What a linked notebook's chunks ask of the owner's account.
quillbox::orbis::SyncChunkFilter LinkedNotebookChunkFilter();

}  // namespace coralink::testing
