#include "qbclient/sync/mail/EmailNotesStore.h"

#include "qbclient/api/wire/StructBuffer.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/store/notedb/QBBase.h"

#include <vector>

namespace qbsync {

CEmailNotesStore::CEmailNotesStore(CQBBase& base) : m_base(base) {}

CEmailNotesStore::~CEmailNotesStore()
{
    Close();
}

CString CEmailNotesStore::GetPath() const
{
    return m_base.GetDatabasePath() + u".emailnotes";
}

bool CEmailNotesStore::Open(DWORD mode)
{
    if (m_open)
        return true;
    m_removed = false;
    const DWORD flags = mode == kOpenToRemove ? HAYSTACK_OPEN_EXISTING : 0;
    m_open = m_file.Open(GetPath().GetString(), flags);
    return m_open;
}

UINT CEmailNotesStore::Add(const quillbox::orbis::NoteEmailParameters& parameters)
{
    if (!Open(kOpenToAdd))
        return 0;
    CBuffer record;
    if (!WriteStructToBuffer(parameters, record))
        return 0;
    const UINT key = m_file.GetNextKey();
    if (key == 0 || !m_file.Write(key, 0, record.GetData(), record.GetSize(), 0))
        return 0;
    return key;
}

bool CEmailNotesStore::LoadAll(std::map<UINT, quillbox::orbis::NoteEmailParameters>& requests)
{
    if (!Open(kOpenToRemove))
        return false;
    std::vector<UINT> keys;
    m_file.GetKeys(keys);
    for (UINT key : keys) {
        CBuffer record;
        quillbox::orbis::NoteEmailParameters parameters;
        if (!m_file.Read(key, 0, record) || !ReadStructFromBuffer(parameters, record))
            continue;
        requests[key] = std::move(parameters);
    }
    return !requests.empty();
}

bool CEmailNotesStore::Remove(UINT key)
{
    if (!Open(kOpenToRemove) || !m_file.RemoveNeedle(key, 0))
        return false;
    m_removed = true;
    return true;
}

bool CEmailNotesStore::Close()
{
    if (!m_open)
        return true;
    m_open = false;
    return m_file.Close(m_removed ? HAYSTACK_CLOSE_COMPACT | HAYSTACK_CLOSE_DELETE_IF_EMPTY : 0);
}

UINT CEmailNotesStore::Count() const
{
    if (!m_open)
        return 0;
    std::vector<UINT> keys;
    m_file.GetKeys(keys);
    return static_cast<UINT>(keys.size());
}

bool CEmailNotesStore::Exists() const
{
    return FileExists(GetPath().GetString(), true);
}

bool CEmailNotesStore::Delete()
{
    Close();
    return DeleteFilePath(GetPath().GetString());
}

}  // namespace qbsync
