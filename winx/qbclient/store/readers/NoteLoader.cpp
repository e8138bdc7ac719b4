#include "qbclient/store/readers/NoteLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/UidVector.h"

namespace {

constexpr const char16_t* kByUid = u"SELECT * FROM note_attr WHERE uid = ?";
constexpr const char16_t* kByUidSet = u"SELECT * FROM note_attr WHERE UIDIN(uid, ?)";

}  // namespace

void CNoteLoader::ReadRow(const CReaderQuery& q, NoteInfo& note, bool withContent) const
{
    note.uid = q.UInt(0);
    note.title = q.Text(1);
    note.author = q.Text(2);
    note.creatorId = q.Int(3);
    note.lastEditedBy = q.Text(4);
    note.lastEditorId = q.Int(5);
    note.notebookName = q.Text(6);
    note.notebookUid = q.UInt(7);
    note.tags = q.Text(8);
    note.dateCreated = q.Double(9);
    note.dateUpdated = q.Double(10);
    note.dateDeleted = q.Double(11);
    note.dateSubject = q.Double(12);
    note.dateShare = q.Double(13);
    note.source = q.Text(14);
    note.sourceUrl = q.Text(15);
    note.sourceApp = q.Text(16);
    note.latitude = q.Double(17);
    note.longitude = q.Double(18);
    note.altitude = q.Double(19);
    note.geoAddress = q.Text(20);
    note.geoCountry = q.Text(21);
    note.geoAdminLevel1 = q.Text(22);
    note.geoAdminLevel2 = q.Text(23);
    note.geoAdminLevel3 = q.Text(24);
    note.reminderOrder = q.Double(25);
    note.reminderTime = q.Double(26);
    note.reminderDoneTime = q.Double(27);
    note.placeName = q.Text(28);
    note.contentClass = q.Text(29);
    note.titleQuality = q.Int(30);
    note.restrictions = q.Int(31);
    note.flags = q.Int(32);
    note.localFlags = q.Int(33);
    note.hasEncryption = q.Bool(34);
    note.hasTodo = q.Int(35);
    note.isDeleted = q.Bool(36);
    note.isLinked = q.Bool(37);
    note.isShared = q.Bool(38);
    note.isPublished = q.Bool(39);
    note.sharedWithBusiness = q.Bool(40);
    note.sharedViaMessaging = q.Bool(41);
    note.partialSync = q.Bool(42);
    note.syncRequired = q.Bool(43);
    note.hasSyncErrorInfo = q.Bool(44);
    note.size = q.Int(45);
    if (withContent)
        m_base->GetNoteContentText(note.uid, note.content);
}

bool CNoteLoader::LoadNote(NoteInfo& note, bool withContent)
{
    return LoadRecordByUid(*m_base, kByUid, note.uid, note,
                           [&](const CReaderQuery& query, NoteInfo& record) { ReadRow(query, record, withContent); });
}

void CNoteLoader::LoadNoteSet(NoteSet& notes, bool withContent)
{
    CReaderQuery query(*m_base, kByUidSet);
    std::vector<UINT> uids;
    uids.reserve(notes.size());
    for (const NoteInfo* note : notes)
        uids.push_back(note->uid);
    CString what;
    what.Format(u"vuid=%u", uids.empty() ? 0u : uids.front());
    query.BindUids(1, uids, what);

    NoteInfo probe;
    NoteInfo* previous = nullptr;
    while (query.Step()) {
        const UINT uid = query.UInt(0);
        if (uid == 0)
            continue;
        NoteInfo* target = previous != nullptr && previous->uid == uid ? previous : nullptr;
        if (target == nullptr) {
            probe.uid = uid;
            const auto found = notes.find(&probe);
            if (found == notes.end())
                continue;
            target = *found;
        }
        ReadRow(query, *target, withContent);
        previous = target;
    }
}

bool CNoteLoader::LoadNotes(std::vector<NoteInfo>& notes, bool withContent)
{
    if (notes.empty())
        return false;
    if (notes.size() == 1)
        return LoadNote(notes.front(), withContent);
    NoteSet set;
    for (NoteInfo& note : notes)
        set.insert(&note);
    LoadNoteSet(set, withContent);
    return true;
}

bool CNoteLoader::LoadNotesByUids(const CUidVector& uids, NoteMap& notes, bool withContent)
{
    if (uids.IsEmpty())
        return false;
    CReaderQuery query(*m_base, kByUidSet);
    CString what;
    what.Format(u"vuid=%u", uids[0]);
    query.BindUids(1, uids, what);
    while (query.Step()) {
        const UINT uid = query.UInt(0);
        if (uid == 0)
            continue;
        auto note = std::make_unique<NoteInfo>(uid);
        ReadRow(query, *note, withContent);
        notes[uid] = std::move(note);
    }
    return !notes.empty();
}

bool CNoteLoader::GetPartialSyncNotesOfNotebook(UINT notebook, std::vector<UINT>& uids)
{
    if (notebook == 0)
        return false;
    CReaderQuery query(*m_base, u"SELECT * FROM note_attr WHERE notebook_uid = ? AND partial_sync = 1");
    query.BindUInt(1, notebook, UidText(notebook));
    return query.FetchUids(uids);
}

bool CNoteLoader::GetPartialSyncNotes(const std::vector<UINT>& notes, std::vector<UINT>& uids)
{
    if (notes.empty())
        return false;
    CUidVector set;
    set.InsertAll(notes);
    CReaderQuery query(*m_base, u"SELECT * FROM note_attr WHERE UIDIN(uid, ?) AND partial_sync = 1");
    query.BindUids(1, set, u"GetPartialSyncNotes vuidNotes");
    return query.FetchUids(uids);
}

bool CNoteLoader::GetPartialSyncResourceNotes(const std::vector<UINT>& notes, std::vector<UINT>& uids)
{
    if (notes.empty())
        return false;
    UidHashSet set(8);
    set.max_load_factor(1.0f);
    set.reserve(notes.size());
    set.insert(notes.begin(), notes.end());
    CReaderQuery query(*m_base, u"SELECT N.uid FROM note_attr AS N INNER JOIN resource_attr AS R ON R.note = N.uid AND R.partial_sync = 1 WHERE UIDIN2(N.uid, ?) GROUP BY N.uid");
    query.BindUidHashSet(1, set, u"GetPartialSyncResourceNotes vuidNotes");
    return query.FetchUids(uids);
}
