#pragma once
// The business notebook writer task: the business's notebooks are kept as
// linked notebook items of the account's business. Each received notebook
// is stored onto its local linked notebook, found by its GUID, through the
// backing-notebook maps of workspaces and groupspaces, or made as a
// placeholder for a notebook that has none yet.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/base/SyncBaseWriter.h"

#include <map>
#include <string>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CBusinessNotebookUpdater;

class CSyncBusinessNotebookWriterTask : public CSyncBaseWriterTask {
public:
    // `workspaces`: a notebook GUID text -> the workspace it backs (from the
    // workspace writer of the same pass).
    CSyncBusinessNotebookWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Notebook> notebooks,
                                    std::map<std::string, UINT> workspaces);
    bool Execute() override;
    bool WriteNotebooks();
    CItem* CreateLinkedNotebookPlaceholder(CTran& tran, const quillbox::orbis::Notebook& notebook);

    // A notebook GUID text -> the groupspace it backs.
    std::map<std::string, UINT> m_groupspaces;

private:
    // The space's backing linked notebook takes the notebook's GUID when it
    // has none yet; 0 when the space backs nothing (or not this notebook),
    // false on a failed write.
    bool BindBackingNotebook(CTran& tran, CBusinessNotebookUpdater& updater, const quillbox::orbis::Notebook& notebook,
                             UINT space, AttrDict link);

    std::vector<quillbox::orbis::Notebook> m_notebooks;
    std::map<std::string, UINT> m_workspaces;
};

}  // namespace qbsync
