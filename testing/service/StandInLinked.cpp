#include "testing/service/StandInLinked.h"

#include <algorithm>
#include <set>

namespace coralink::testing {

using namespace quillbox::orbis;

void RestrictChunkToNotebook(const std::string& notebookGuid, const std::vector<Note>& ownerNotes, SyncChunk& chunk)
{
    std::erase_if(chunk.notebooks, [&](const Notebook& notebook) { return notebook.guid != notebookGuid; });
    std::erase_if(chunk.notes, [&](const Note& note) { return note.notebookGuid != notebookGuid; });
    std::set<std::string> notesOfNotebook;
    for (const Note& note : ownerNotes) {
        if (note.notebookGuid == notebookGuid)
            notesOfNotebook.insert(note.guid);
    }
    std::erase_if(chunk.resources,
                  [&](const Resource& resource) { return notesOfNotebook.count(resource.noteGuid) == 0; });
    chunk.tags.clear();
    chunk.searches.clear();
    chunk.linkedNotebooks.clear();
    chunk.expungedSearches.clear();
    chunk.expungedLinkedNotebooks.clear();
    chunk.__isset.preferences = false;
    chunk.preferences = Preferences();
}

SharedNotebook SharedNotebookRecord(const StandInSharedNotebook& shared, const StandInUser& owner)
{
    SharedNotebook record;
    record.__set_id(shared.sharedNotebookId);
    record.__set_userId(owner.id);
    record.__set_notebookGuid(shared.notebookGuid);
    record.__set_globalId(shared.shareKey);
    record.__set_username(owner.username);
    record.__set_email(owner.username + "@example.com");
    record.__set_privilege(3);  // full access
    return record;
}

SyncChunkFilter LinkedNotebookChunkFilter()
{
    SyncChunkFilter filter;
    filter.__set_includeNotes(true);
    filter.__set_includeNoteResources(true);
    filter.__set_includeNoteAttributes(true);
    filter.__set_includeNotebooks(true);
    filter.__set_includeResources(true);
    filter.__set_includeExpunged(true);
    return filter;
}

}  // namespace coralink::testing
