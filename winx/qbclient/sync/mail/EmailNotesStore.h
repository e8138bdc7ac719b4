#pragma once
// CEmailNotesStore: the outbox of note e-mails the service is asked to
// send, a needle file beside the account's database ("<database>.emailnotes").
// Each request is one record under keys 1, 2, ... with sub-key 0, holding the
// NoteEmailParameters in the service's binary encoding. The mail-notes task
// of the sync sends the requests and removes each one it is done with.
//
// Every operation answers by its result; nothing is thrown. A damaged
// record is left out of LoadAll and stays in the file.

#include "qbclient/api/orbis/NoteStore_types.h"
#include "qbclient/core/haystack/Haystack.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <map>

class CQBBase;

namespace qbsync {

class CEmailNotesStore {
public:
    static constexpr DWORD kOpenToAdd = 0;
    static constexpr DWORD kOpenToRemove = 2;

    explicit CEmailNotesStore(CQBBase& base);
    ~CEmailNotesStore();
    CEmailNotesStore(const CEmailNotesStore&) = delete;
    CEmailNotesStore& operator=(const CEmailNotesStore&) = delete;

    // True when already open; kOpenToAdd creates the file, kOpenToRemove
    // needs it to exist.
    bool Open(DWORD mode);
    // The request's key, 0 when it could not be stored.
    UINT Add(const quillbox::orbis::NoteEmailParameters& parameters);
    // True when the map holds a request afterwards.
    bool LoadAll(std::map<UINT, quillbox::orbis::NoteEmailParameters>& requests);
    bool Remove(UINT key);
    // After a removal the file goes when no request is left.
    bool Close();
    UINT Count() const;
    bool Exists() const;
    // Closes and deletes the file; whether it was deleted.
    bool Delete();

    CString GetPath() const;

private:
    CQBBase& m_base;
    CHaystack m_file{kHaystackMagicEmailNotes};
    bool m_open = false;
    bool m_removed = false;
};

}  // namespace qbsync
