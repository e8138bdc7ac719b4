#include "qbclient/sync/download/ChangeFolding.h"

#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/GetResourcesTask.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"

namespace qbsync {

void PageSyncChunks(CSyncChunkList& chunks, int32_t from, int32_t target, int32_t maxEntries,
                    const CChunkPagingLines& lines,
                    const std::function<bool(quillbox::orbis::SyncChunk&, int32_t)>& fetch)
{
    CSyncLog& log = *GetSyncLog();
    const bool fixedTarget = target != 0;
    bool first = true;
    do {
        SyncLogDebug(lines.asking, from, maxEntries);
        quillbox::orbis::SyncChunk chunk;
        if (!fetch(chunk, from))
            break;
        SyncLogDebug(lines.got, chunk.chunkHighUSN, chunk.updateCount);
        // A chunk that does not move forward would page for ever.
        if (chunk.chunkHighUSN == 0 || chunk.chunkHighUSN <= from)
            break;
        const int32_t high = chunk.chunkHighUSN;
        if (first) {
            if (!fixedTarget)
                target = chunk.updateCount;
            log.AddProgressTotal(static_cast<unsigned>(std::max(target, 0)));
            first = false;
        }
        chunks.push_back(std::move(chunk));
        log.AddProgressDone(static_cast<unsigned>(high - from));
        if (SyncContext().IsStopRequested())
            throw CSyncException(SYNC_EXCEPTION_STOPPED);
        from = high;
    } while (from < target);
}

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
