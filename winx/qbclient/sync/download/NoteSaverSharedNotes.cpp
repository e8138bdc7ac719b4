// OrbisNoteSaver: the shared-note records of a note on their own.

#include "qbclient/sync/download/NoteSaver.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncLog.h"

namespace qbsync {

CItem* OrbisNoteSaver::SaveSharedNotesOfNote(CTran& tran, const quillbox::orbis::Note& note)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = ParseGuid(note.guid);
    CItem* item = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (!item) {
        SyncLogError(u"[NoteSaver] Error saving shared notes for note %S", note.guid.c_str());
        return nullptr;
    }
    const CString title = ShortenedUtf8Text(note.title, 40);
    if (m_base.ItemIsSharedNote(item)) {
        SyncLogWarning(u"[NoteSaver] Skipping saving shared notes for shared note \"%s\"", title.GetString());
        SyncLogInfo(u"* guid={%S}", note.guid.c_str());
        return nullptr;
    }
    SyncLogInfo(u"Updating local note \"%s\"", title.GetString());
    SyncLogInfo(u"* guid={%S}", note.guid.c_str());
    // The records themselves come with the note saver's shared-note step;
    // until it is there the note is only marked as seen.
    m_savedItems.push_back(item->GetUid());
    return item;
}

}  // namespace qbsync
