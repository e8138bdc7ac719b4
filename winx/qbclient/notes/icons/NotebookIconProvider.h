#pragma once
// CNotebookIconProvider: which image of the notebook image strip a notebook
// list or picker shows for a container: a notebook by its type, a workspace
// or a workspace's backing notebook, or one of the pickers' pseudo entries.
// Images come in pairs: the even one when the caller's first flag is set.

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Types.h"

#include <functional>

class CQBBase;

// The workspace mode the workspace controller reports (1: workspaces are
// shown as such). It registers the source at start-up; without one the mode
// is 0.
using WorkspaceModeSource = std::function<int()>;
void SetWorkspaceModeSource(WorkspaceModeSource source);

class CNotebookIconProvider : public CSingletonT<CNotebookIconProvider> {
public:
    CNotebookIconProvider();
    ~CNotebookIconProvider();

    // The image index for the item of the open note database; -1 for an
    // item that is no container, 0 for uid 0. `third` serves no case and is
    // ignored.
    int GetIconIndex(UINT uid, bool first, bool second, int third);
    // The same for a given note database (null: only the pseudo entries).
    int GetIconIndexIn(CQBBase* base, UINT uid, bool first, bool second);
};
