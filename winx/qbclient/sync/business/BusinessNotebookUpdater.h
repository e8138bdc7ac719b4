#pragma once
// CBusinessNotebookUpdater: stores a notebook of the user's business onto
// its local linked notebook: the name, the flags, restrictions, dates,
// owner and workspace, one SHAREDNOTEBOOK item per share (with local user
// items for the recipients), the whole service record (ORBIS_NOTEBOOK), and
// whether the notebook is team-shared and downloaded whole.
//
// Ownership: borrows the database, which outlives it. Used by the business
// notebook writer task on the database writer thread, inside the task's
// transaction.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <map>
#include <string>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CBusinessNotebookUpdater {
public:
    explicit CBusinessNotebookUpdater(CQBBase& base);

    // The business's linked notebook of the record's shared notebook GUID.
    void AddLinkedNotebook(const std::string& sharedNotebookGuid, UINT uid);
    bool HasLinkedNotebook(const std::string& sharedNotebookGuid);
    // The local linked notebook of the business notebook, updated; null
    // when there is none.
    CItem* UpdateNotebook(CTran& tran, const quillbox::orbis::Notebook& notebook, UINT workspace, UINT groupspace);
    CItem* UpdateNotebookItem(CTran& tran, CItem& item, const quillbox::orbis::Notebook& notebook, UINT workspace);

    bool IsTeamShared(CTran& tran, CItem& item, const quillbox::orbis::Notebook& notebook);
    bool IsSharedWithOthers(CTran& tran, UINT linkedNotebook);
    // A local user item for the share's recipient, with its user id.
    void CreateOrUpdateLocalUser(CTran& tran, const quillbox::orbis::SharedNotebook& sharedNotebook);

    const std::vector<UINT>& GetUpdatedUids() const { return m_updatedUids; }

private:
    void LoadLinkedNotebooks();
    void UpdateWorkspace(CTran& tran, CItem& item, const quillbox::orbis::Notebook& notebook, UINT workspace);

    CQBBase& m_base;
    std::vector<UINT> m_updatedUids;
    std::map<std::string, UINT> m_linkedNotebooks;
    std::string m_defaultNotebookGuid;
    UINT m_accountUserId = 0;
};

// The first value of the account preference "quillbox.business.notebook":
// the GUID of the business's default notebook.
bool GetPreferenceValue(CQBBase& base, std::string& value);

}  // namespace qbsync
