#include "qbclient/sync/download/ChangeFolding.h"

#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/GetResourcesTask.h"

namespace qbsync {

void QueueOnDemandWrites(CQBBase* base, void* syncContext, CSyncBaseWriterTaskList& list,
                         std::unordered_map<std::string, quillbox::orbis::Note>& notes,
                         std::unordered_map<std::string, quillbox::orbis::Resource>& resources, int noteContext,
                         const std::function<void(quillbox::orbis::Note&)>& prepareNote)
{
    NoteList direct = TakeOnDemandItems(*base, notes, kPartialNotesSql);
    if (!direct.empty()) {
        if (prepareNote) {
            for (auto& note : direct)
                prepareNote(*note);
        }
        const size_t count = direct.size();
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(
                                  new CSyncNoteWriterTask(base, syncContext, std::move(direct), noteContext, 0)),
                        count);
    }
    ResourceList directResources = TakeOnDemandItems(*base, resources, kPartialResourcesSql);
    if (!directResources.empty()) {
        const size_t count = directResources.size();
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncResourceWriterTask(
                                  base, syncContext, std::move(directResources), noteContext)),
                        count);
    }
}

}  // namespace qbsync
