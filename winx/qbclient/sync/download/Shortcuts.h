#pragma once
// The user's shortcuts as they travel in the service preferences: the entry
// "quillbox.shortcuts" holds {"updated": ms} followed by one JSON array per
// shortcut (kind name, then the texts that identify the item). Parsing and
// building of the entry, the mapping between shortcuts and local items, and
// the writer task that stores a received list.

#include "qbclient/sync/base/SyncBaseWriter.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <vector>

class CQBBase;
class CTran;

namespace qbsync {

inline constexpr const char* kShortcutsPreference = "quillbox.shortcuts";

enum SyncShortcutKind : int32_t {
    SyncShortcutNote = 0,
    SyncShortcutNotebook = 1,
    SyncShortcutTag = 2,
    SyncShortcutSavedSearch = 3,
    SyncShortcutStack = 4,
    SyncShortcutTrash = 5,
    SyncShortcutBusinessTrash = 6,
};

// Exact, case-sensitive names.
bool SyncShortcutKindFromName(const CString& name, SyncShortcutKind& kind);
bool SyncShortcutKindName(int32_t kind, CString& name);

struct SyncShortcut {
    explicit SyncShortcut(CQBBase* base) : m_pBase(base) {}

    bool ParseJson(const std::string& text);
    // The shortcut of a local item; false for an item that is no shortcut
    // the service may know (a local-only stack, an item never synced).
    bool FromItem(UINT uid);
    // Empty for an unknown kind.
    std::string ToJson() const;
    // The local item the shortcut names, 0 for none; a stack missing
    // locally is created in the transaction.
    UINT ResolveItem(CTran& tran) const;

    int32_t m_kind = SyncShortcutNote;
    std::vector<CString> m_arguments;
    CQBBase* m_pBase;
};

struct SyncShortcutList {
    explicit SyncShortcutList(CQBBase* base) : m_pBase(base) {}

    bool ParsePreference(const std::vector<std::string>& strings);
    bool FromItems(double updated, const std::vector<UINT>& uids);
    bool ToPreference(std::vector<std::string>& strings) const;
    // Replaces the local shortcuts with the resolved list, keeping the
    // local-only ones in place; both dates become the list's time.
    bool Store(CTran& tran) const;

    std::vector<SyncShortcut> m_shortcuts;
    double m_updated = 0;
    CQBBase* m_pBase;
};

// A shortcut stack no service knows: no GUID, and every notebook of its
// name is a local notebook (or it has none).
bool IsLocalOnlyStack(CQBBase& base, UINT uid);

class CSyncShortcutsWriterTask : public CSyncBaseWriterTask {
public:
    CSyncShortcutsWriterTask(CQBBase* base, void* context, SyncShortcutList shortcuts);
    bool Execute() override;
    bool WriteShortcuts();

private:
    SyncShortcutList m_shortcuts;
};

}  // namespace qbsync
