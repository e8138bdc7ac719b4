#pragma once
// CNoteLoader: reads note_attr, the column table of notes, into NoteInfo
// records for the note list, the note header and view, printing, sharing,
// reminders and the on-demand note download; and lists the notes whose
// content or resources sync has not downloaded yet (partial sync).
//
// A loader holds only the note database and lives on the caller's stack;
// every operation is one run of the reader pattern (ReaderQuery.h) and may
// be called on any thread. The readers append to the caller's containers
// and never clear them.

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class CQBBase;
class CReaderQuery;
class CUidVector;

class CNoteLoader {
public:
    // One note_attr row. Copyable; a fresh record holds only its uid.
    struct NoteInfo {
        explicit NoteInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        UINT notebookUid = 0;
        CString title;
        CString author;
        int creatorId = 0;
        CString lastEditedBy;
        int lastEditorId = 0;
        // The mark-up, only when the caller asks for content.
        CString content;
        CString notebookName;
        CString tags;
        double dateCreated = 0;
        double dateUpdated = 0;
        double dateDeleted = 0;
        double dateSubject = 0;
        double dateShare = 0;
        CString source;
        CString sourceUrl;
        CString sourceApp;
        double latitude = 0;
        double longitude = 0;
        double altitude = 0;
        CString geoAddress;
        CString geoCountry;
        CString geoAdminLevel1;
        CString geoAdminLevel2;
        CString geoAdminLevel3;
        double reminderOrder = 0;
        double reminderTime = 0;
        double reminderDoneTime = 0;
        CString placeName;
        CString contentClass;
        int titleQuality = 0;
        int restrictions = 0;
        int flags = 0;
        int localFlags = 0;
        bool hasEncryption = false;
        // The stored number unchanged (2 stays 2).
        int hasTodo = 0;
        bool isDeleted = false;
        bool isLinked = false;
        bool isShared = false;
        bool isPublished = false;
        bool sharedWithBusiness = false;
        bool sharedViaMessaging = false;
        bool partialSync = false;
        bool syncRequired = false;
        bool hasSyncErrorInfo = false;
        int size = 0;
    };

    // Orders record pointers by the records' uid.
    struct ByUid {
        bool operator()(const NoteInfo* a, const NoteInfo* b) const { return a->uid < b->uid; }
    };
    using NoteSet = std::set<NoteInfo*, ByUid>;
    // Records the loader allocates, owned by the map.
    using NoteMap = std::map<UINT, std::unique_ptr<NoteInfo>>;

    explicit CNoteLoader(CQBBase* base) : m_base(base) {}

    // Resets the record to its uid, then fills it from the row; true when a
    // row came.
    bool LoadNote(NoteInfo& note, bool withContent);
    // Fills in place each record of the set whose uid has a row.
    void LoadNoteSet(NoteSet& notes, bool withContent);
    // False for an empty vector; one record as LoadNote; else LoadNoteSet
    // over the vector (a repeated uid stays unfilled) and true.
    bool LoadNotes(std::vector<NoteInfo>& notes, bool withContent);
    // A new record per row, entered under its uid; false for no uids.
    bool LoadNotesByUids(const CUidVector& uids, NoteMap& notes, bool withContent);

    // The uids of the partially synced notes of a notebook (false for 0), of
    // a list of notes, and of the notes of the list that have a partially
    // synced resource (each note once). Appended.
    bool GetPartialSyncNotesOfNotebook(UINT notebook, std::vector<UINT>& uids);
    bool GetPartialSyncNotes(const std::vector<UINT>& notes, std::vector<UINT>& uids);
    bool GetPartialSyncResourceNotes(const std::vector<UINT>& notes, std::vector<UINT>& uids);

private:
    void ReadRow(const CReaderQuery& query, NoteInfo& note, bool withContent) const;

    CQBBase* m_base;
};
