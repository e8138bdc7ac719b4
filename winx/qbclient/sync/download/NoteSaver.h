#pragma once
// OrbisNoteSaver: turns a service note (attributes, tag GUIDs, resources)
// into the local note item: creates or updates it, puts it in its note list
// and notebook, maps each service field onto its local attribute, resolves
// tags and notebooks by GUID (placeholders for those not stored yet) and
// stores the resources (NoteSaverResources.cpp). Where the local note has
// changes not uploaded yet, the merge policy decides per field which value
// stays; without a policy the service's value always wins.
//
// A saver lives on its user's stack for one transaction or one writer task
// and runs on the thread that owns the transaction.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/download/ConflictChecks.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <set>
#include <string>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CNoteStoreClient;

// The download's merge policy is the conflict checker of the download.
using CNoteMergePolicy = CSyncConflictChecker;

// The notebook context of a saved note: the account, a business notebook,
// a note shared on its own, else the uid of the linked notebook.
inline constexpr int kAccountNoteContext = 0;
inline constexpr int kBusinessNoteContext = -1;
inline constexpr int kSharedNoteContext = -2;

// The UTF-8 text as UTF-16, shortened with an ellipsis to `limit`
// characters: titles and names in log lines.
CString ShortenedUtf8Text(const std::string& text, UINT limit);

class OrbisNoteSaver {
public:
    // Option bits.
    static constexpr UINT kIgnoreLocalContent = 0x1;  // replace differing content even when edited here
    static constexpr UINT kDeferResourceData = 0x2;   // leave missing resource bodies to the resource download

    // With a client the saver fetches what a note or resource lacks (a new
    // note's body, resource parts, tag names, application data values,
    // resource search text); service exceptions of those fetches reach the
    // caller unless said otherwise. Without one it stores what it is given.
    OrbisNoteSaver(CQBBase& base, const CNoteMergePolicy* policy, UINT options = 0,
                   CNoteStoreClient* client = nullptr)
        : m_base(base), m_policy(policy), m_options(options), m_client(client)
    {
    }
    OrbisNoteSaver(const OrbisNoteSaver&) = delete;
    OrbisNoteSaver& operator=(const OrbisNoteSaver&) = delete;

    // In a transaction of its own ("OrbisNoteSaver#SaveNote"): the note's
    // uid, or 0 when saving or committing failed.
    UINT SaveNote(const quillbox::orbis::Note& note, int context, DWORD commitFlags);
    // Fetches the note (without bodies, which the save then fetches) and
    // saves it in a transaction of its own; 0 without a client or when
    // saving or committing failed.
    UINT SaveNoteByGuid(const std::string& noteGuid, int context, DWORD commitFlags);
    // The main operation: the note item, or null when it cannot be created
    // or its notebook cannot be set.
    CItem* SaveNoteInTran(CTran& tran, const quillbox::orbis::Note& note, int context);
    // Only an existing local note is touched (null for a zero GUID or when
    // no local item has it).
    CItem* UpdateNoteContent(CTran& tran, const quillbox::orbis::Note& note, int context);
    CItem* UpdateNoteResources(CTran& tran, const quillbox::orbis::Note& note, int context);
    // The shared-note records of an existing local note only (the note
    // shared-note writer's step); null when the note is not stored here or
    // is a note shared on its own.
    CItem* SaveSharedNotesOfNote(CTran& tran, const quillbox::orbis::Note& note);
    // After the commit: gives the tag links merged with local changes a
    // change number, so that the merged tags upload. False when there were
    // none.
    bool FixTagLinkCsns();

    // ---- resources (NoteSaverResources.cpp) ----
    void SaveNoteResources(CTran& tran, CItem& note, const quillbox::orbis::Note& service, int context);
    CItem* SaveResource(CTran& tran, const quillbox::orbis::Resource& resource, int context);
    // A new resource of the note holding `data` (a body downloaded on its
    // own), with the resource's other parts; its uid, or 0.
    UINT CreateResourceFromData(CTran& tran, UINT noteUid, const quillbox::orbis::Resource& resource,
                                const void* data, UINT size);

    // Every note and resource item created or updated.
    const std::vector<UINT>& GetSavedItems() const { return m_savedItems; }
    // Resources whose bodies are left to the resource download.
    const std::vector<quillbox::orbis::Resource>& GetDeferredResources() const { return m_deferredResources; }

private:
    struct NoteContext;

    NoteContext MakeContext(int context) const;
    CItem* UpdateExisting(CTran& tran, CItem& item, const quillbox::orbis::Note& note, NoteContext& context);
    CItem* CreateNew(CTran& tran, const quillbox::orbis::Note& note, NoteContext& context);
    CItem* FindExistingNote(CTran& tran, const quillbox::orbis::Note& note, int context, const char16_t* what);
    bool SetNoteNotebook(CTran& tran, CItem& item, const std::string& notebookGuid, const NoteContext& context);
    UINT EnsureNotebook(CTran& tran, const std::string& notebookGuid);
    UINT EnsureTag(CTran& tran, const std::string& tagGuid, const NoteContext& context,
                   const quillbox::orbis::Note* note = nullptr);
    void SaveNoteAttributes(CItem& item, const quillbox::orbis::Note& note);
    void SaveNoteApplicationData(CTran& tran, CItem& item, const quillbox::orbis::Note& note);
    void SaveNoteContent(CItem& item, const quillbox::orbis::Note& note);
    void SetNoteContent(CItem& item, const std::string& content);
    void SaveNoteRteContent(CItem& item, const std::string& rteContent);
    void SaveNoteTags(CTran& tran, CItem& item, const quillbox::orbis::Note& note, const NoteContext& context);
    void SaveNoteDates(CItem& item, const quillbox::orbis::Note& note);
    void SaveNoteSharedNotes(CTran& tran, CItem& item, const quillbox::orbis::Note& note);
    void SaveSharedNote(CTran& tran, CItem& record, const quillbox::orbis::SharedNote& shared);
    // A new note's body and resource parts, fetched in one call; a failed
    // fetch leaves the note as it came.
    void RetrieveNoteData(quillbox::orbis::Note& note);
    // The service's name of a business or linked notebook's tag: fetched
    // with a client, else the note's tag name at the GUID's place.
    CString ForeignTagName(const std::string& tagGuid, const quillbox::orbis::Note* note) const;
    void ReportActivity(CTran& tran, CItem& item, int context);
    // The local value stays: it changed here and the service's note is older.
    bool KeepLocal(const CItem& item, AttrDict attribute, const quillbox::orbis::Note& note) const;
    bool PendingChange(const CItem& item, AttrDict attribute) const;
    bool ServiceNotOlder(const CItem& item, const quillbox::orbis::Note& note) const;

    void SaveResourceParts(CTran& tran, CItem& item, const quillbox::orbis::Resource& service);
    void SaveResourceData(CItem& resource, const quillbox::orbis::Resource& service, const std::string& noteGuid);
    void SaveResourceSearchText(CItem& resource, const quillbox::orbis::Resource& service);
    void SaveResourceRecognition(CItem& resource, const quillbox::orbis::Resource& service);
    void SaveResourceAlternateData(CTran& tran, CItem& resource, const quillbox::orbis::Resource& service);
    bool StoreAlternateData(CTran& tran, CItem& resource, const std::string& bytes);
    void LinkToNote(CTran& tran, CItem& resource, const CItem& note);
    CItem* EnsureResourceNote(CTran& tran, const std::string& noteGuid, int context);

    CQBBase& m_base;
    const CNoteMergePolicy* const m_policy;
    const UINT m_options;
    CNoteStoreClient* const m_client;
    std::vector<UINT> m_savedItems;
    std::vector<UINT> m_tagLinkFixes;
    std::vector<quillbox::orbis::Resource> m_deferredResources;
};

}  // namespace qbsync
