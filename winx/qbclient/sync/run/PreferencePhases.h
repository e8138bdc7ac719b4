#pragma once
// The two phases that sync entries of the service preferences: the item
// styles (colours and text styles of tags) and the shortcuts. Each applies
// the entry the account phase stored when the service's copy is newer than
// the local one, then sends the local entry when it changed since it was
// last sent, as a Preferences record holding that one entry.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/run/SyncPhaseTask.h"

#include <string>

namespace qbsync {

// Sends one preferences record holding a single entry, logging the number
// of values it carries ("Uploading %u %s").
class CSendPreferenceDelegate : public CNoteStoreClientDelegate {
public:
    bool Execute(CNoteStoreClient& client) override;

protected:
    CSendPreferenceDelegate(CQBBase* base, quillbox::orbis::Preferences preferences, const char* entry,
                            const char16_t* one, const char16_t* many);
    // After the upload (or when the record holds no entry).
    virtual void AfterUpload() {}

    CQBBase* m_pBase;
    CNoteStoreClient* m_pClient = nullptr;

private:
    const quillbox::orbis::Preferences m_preferences;
    const char* m_entry;
    const char16_t* m_one;
    const char16_t* m_many;
};

class CSendShortcutsDelegate : public CSendPreferenceDelegate {
public:
    CSendShortcutsDelegate(CQBBase* base, quillbox::orbis::Preferences preferences);
    ~CSendShortcutsDelegate() override;
};

class CSendItemStylesDelegate : public CSendPreferenceDelegate {
public:
    CSendItemStylesDelegate(CQBBase* base, quillbox::orbis::Preferences preferences);
    ~CSendItemStylesDelegate() override;
    // Marks the styles of every item as sent (their change numbers to 0).
    bool ClearItemStyleChanges();

protected:
    void AfterUpload() override { ClearItemStyleChanges(); }
};

class CSyncShortcutsTask : public CSyncPhaseTask {
public:
    CSyncShortcutsTask(CQBBase* base, void* context);
    bool RecvShortcuts();
    bool SendShortcuts();

protected:
    bool RunPhase() override { return RecvShortcuts() && SendShortcuts(); }
};

class CSyncItemStylesTask : public CSyncPhaseTask {
public:
    CSyncItemStylesTask(CQBBase* base, void* context);
    bool RecvItemStyles();
    bool SendItemStyles();
    // The entry's values: {"updated": ms}, then one object per styled tag.
    bool BuildItemStyles(std::vector<std::string>& list);
    // False (no element) for a tag without a GUID.
    bool ItemStyleToJson(UINT tag, std::string& text);

protected:
    bool RunPhase() override { return RecvItemStyles() && SendItemStyles(); }
};

}  // namespace qbsync
