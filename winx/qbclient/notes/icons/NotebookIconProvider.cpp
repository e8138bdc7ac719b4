#include "qbclient/notes/icons/NotebookIconProvider.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/sync/base/SyncLog.h"

#include <cstdint>
#include <mutex>

namespace {

constexpr UINT kBackingNotebookAfl = 0x10;
constexpr int kWorkspaceModeShown = 1;

std::mutex g_modeLock;
WorkspaceModeSource g_modeSource;

int WorkspaceMode()
{
    std::lock_guard<std::mutex> guard(g_modeLock);
    return g_modeSource ? g_modeSource() : 0;
}

// The pickers' pseudo entries ("all notebooks", "workspaces" ...).
int PseudoEntryIndex(UINT uid, int d)
{
    switch (static_cast<int32_t>(uid)) {
    case 0: return 0;
    case -7:
    case -6: return 14 + d;
    case -5: return 10 + d;
    case -4: return 4 + d;
    default: return -1;
    }
}

}  // namespace

void SetWorkspaceModeSource(WorkspaceModeSource source)
{
    std::lock_guard<std::mutex> guard(g_modeLock);
    g_modeSource = std::move(source);
}

CNotebookIconProvider::CNotebookIconProvider()
{
    qbsync::SyncLogDebug(u"CNotebookIconProvider::ctor: %08x\n", static_cast<UINT>(reinterpret_cast<uintptr_t>(this)));
}

CNotebookIconProvider::~CNotebookIconProvider()
{
    qbsync::SyncLogDebug(u"CNotebookIconProvider::dtor: %08x\n", static_cast<UINT>(reinterpret_cast<uintptr_t>(this)));
}

int CNotebookIconProvider::GetIconIndex(UINT uid, bool first, bool second, int /*third*/)
{
    CBaseController* controller = CBaseController::Peek();
    return GetIconIndexIn(controller ? controller->GetNoteDatabase() : nullptr, uid, first, second);
}

int CNotebookIconProvider::GetIconIndexIn(CQBBase* base, UINT uid, bool first, bool second)
{
    const int d = first ? 0 : 1;
    if (uid == 0 || !base)
        return PseudoEntryIndex(uid, d);
    if (WorkspaceMode() == kWorkspaceModeShown) {
        const int workspaceImage = 10 + d + 2 * (second ? 1 : 0);
        if (base->IsInList(uid, base->Aid(AttrDict::WORKSPACES)))
            return workspaceImage;
        const UINT workspace = base->GetNotebookWorkspace(uid, false);
        if (workspace != 0 &&
            base->GetFirstLink(workspace, base->Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), kBackingNotebookAfl) == uid)
            return workspaceImage;
    }
    if (base->IsInList(uid, base->Aid(AttrDict::NOTEBOOKS)) ||
        base->IsInList(uid, base->Aid(AttrDict::LINKED_NOTEBOOKS))) {
        switch (base->GetNotebookTypeFlags(uid) & 0xE) {
        case 0: return 4 + d;
        case 2: return 2 + d;
        case 4: return 6 + d;
        case 8: return base->IsBusinessNotebook(uid) ? 4 + d : 6 + d;
        case 12: return 6 + d;
        default: return 5;  // 6, 10, 14: no image of their own
        }
    }
    if (base->IsInList(uid, base->Aid(AttrDict::ACCESSIBLE_NOTEBOOKS)))
        return 4 + d;
    return PseudoEntryIndex(uid, d);
}
