#pragma once
// CScriptNotebookHelper: finds and creates the notebooks the scripting tool
// puts notes into. Every notebook the tool names is a business notebook of
// the account's team: the look-ups and createNotebook's operation refuse
// (with no message) unless the account belongs to a business and the
// requested type is business. The helper never prints; it keeps the text
// of its last failure for the caller.

#include "platform/String.h"
#include "platform/Types.h"

class CQBBase;
class CTran;

// Notebook types of the commands' "/t" options.
enum ScriptNotebookType : int {
    kScriptNotebookAll = 0,
    kScriptNotebookLocal = 1,
    kScriptNotebookSynced = 2,
    kScriptNotebookPublished = 3,
    kScriptNotebookBusiness = 4,
};

// "all", "local", "synced", "published", "business" (any case); -1 otherwise.
int ParseScriptNotebookType(const CString& text);

// Linked notebooks that come from a shared notebook without the local flag,
// plus linked notebooks without a shared notebook outside every workspace:
// what counts against the account's notebook limit.
UINT CountLinkedNotebooks(CQBBase& base);

class CScriptNotebookHelper {
public:
    explicit CScriptNotebookHelper(CQBBase& base) : m_base(base) {}

    UINT CreateNotebookInTran(CTran& tran, const CString& name, int type);
    UINT CreateNotebookCommitted(const CString& name, int type);
    UINT FindOrCreateNotebookInTran(CTran& tran, const CString& name, int type);
    UINT FindOrCreateTargetNotebook(const CString& name, int type);
    // createNotebook: refuses an existing name and a reached limit.
    UINT CreateNotebookChecked(const CString& name, int type);

    // The account belongs to a business and the type is business.
    bool IsBusinessTarget(int type);
    const CString& GetLastError() const { return m_lastError; }

private:
    // Shared by the two look-ups: the business notebook of that name when
    // notes may be created in it; 0 (and no error) when there is none.
    bool FindTarget(const CString& name, int type, UINT& found);

    CQBBase& m_base;
    CString m_lastError;
};
