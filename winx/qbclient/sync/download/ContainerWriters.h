#pragma once
// The writer tasks of notebooks, tags and saved searches, and the savers
// that match each service item to a local item (by GUID, else by name),
// replace a matched item of the wrong kind, create or update it and write
// its attributes. Each task stores its whole batch in one transaction on
// the database writer (a failed attempt discards it all).

#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/download/ContainerNameMaps.h"
#include "qbclient/api/orbis/Types_types.h"

#include <functional>
#include <string>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

// ---- savers ----

// The notebook's shared notebook items (link 0x50 of SHAREDNOTEBOOK) become
// the service's list, matched by their 64-bit id: each listed share is
// written (and handed to `eachShare` when given), the others are deleted;
// without a list every item is deleted. False when an item cannot be made
// or deleted.
bool WriteSharedNotebookItems(CQBBase& base, CTran& tran, CItem& item, const quillbox::orbis::Notebook& notebook,
                              const std::function<void(CTran&, const quillbox::orbis::SharedNotebook&)>& eachShare);

class NotebookSaver {
public:
    explicit NotebookSaver(CQBBase& base);
    // The local notebook, loaded in `tran`; null when it could not be made.
    CItem* SaveNotebook(CTran& tran, const quillbox::orbis::Notebook& notebook, UINT groupspace);
    const std::vector<UINT>& GetSavedUids() const { return m_savedUids; }

private:
    CItem* CreateNotebook(CTran& tran, const quillbox::orbis::Notebook& notebook, const GUID& guid);
    bool WriteAttributes(CTran& tran, CItem& item, const quillbox::orbis::Notebook& notebook);
    // The notebook's shared notebook items become the service's list (none
    // when the list is not set), matched by their 64-bit id.
    bool WriteSharedNotebooks(CTran& tran, CItem& item, const quillbox::orbis::Notebook& notebook);

    CQBBase& m_base;
    std::vector<UINT> m_savedUids;
    CNameMap m_names;
    // The notebook that backs the groupspaces (FLAGS bit 0x4000000).
    UINT m_spacesBackingNotebook = 0;
};

class TagSaver {
public:
    explicit TagSaver(CQBBase& base) : m_base(base) {}
    CItem* SaveTag(CTran& tran, const quillbox::orbis::Tag& tag, int scope);
    // The account tag of that GUID, created as a placeholder when missing;
    // 0 for an empty GUID or when it could not be made.
    UINT EnsureParentTag(CTran& tran, const std::string& parentGuid);
    const std::vector<UINT>& GetSavedUids() const { return m_savedUids; }

private:
    CQBBase& m_base;
    std::vector<UINT> m_savedUids;
    // Filled on the first tag; a rename takes the old name out and does not
    // enter the new one.
    CNameMap m_names;
    bool m_namesFilled = false;
};

class SavedSearchSaver {
public:
    explicit SavedSearchSaver(CQBBase& base) : m_base(base) {}
    CItem* SaveSavedSearch(CTran& tran, const quillbox::orbis::SavedSearch& search);
    const std::vector<UINT>& GetSavedUids() const { return m_savedUids; }

private:
    CQBBase& m_base;
    std::vector<UINT> m_savedUids;
    CNameMap m_names;
    bool m_namesFilled = false;
};

// ---- writer tasks ----

class CSyncNotebookWriterTask : public CSyncBaseWriterTask {
public:
    CSyncNotebookWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Notebook> notebooks);
    bool Execute() override;
    bool WriteNotebooks();

private:
    std::vector<quillbox::orbis::Notebook> m_notebooks;
};

class CSyncTagWriterTask : public CSyncBaseWriterTask {
public:
    CSyncTagWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Tag> tags, int scope);
    bool Execute() override;
    bool WriteTags();

private:
    std::vector<quillbox::orbis::Tag> m_tags;
    int m_scope;
};

// The business receiver's tags.
class CSyncBusinessTagWriterTask : public CSyncTagWriterTask {
public:
    CSyncBusinessTagWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Tag> tags)
        : CSyncTagWriterTask(base, context, std::move(tags), kBusinessTagScope)
    {
    }
};

class CSyncSavedSearchWriterTask : public CSyncBaseWriterTask {
public:
    CSyncSavedSearchWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::SavedSearch> searches);
    bool Execute() override;
    bool WriteSavedSearches();

private:
    std::vector<quillbox::orbis::SavedSearch> m_searches;
};

}  // namespace qbsync
