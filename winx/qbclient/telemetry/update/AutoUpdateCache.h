#pragma once
// CAutoUpdateCache: keeps the downloads of the application update between
// runs: the manifest and release notes of a pending update and its
// installer, and the manifest and release notes of the running version
// ("current"). Each file lives in the update folder and its path is
// recorded as a string value under the registry store's "AutoUpdate"
// sub-key; an entry counts as present when its value names an existing
// file (a folder does not count).
//
// Files are written beside their place and renamed over it, and the
// registry value is set only after the file is whole: a failed write leaves
// the entry as it was.
//
// Ownership: owned by the update controller. The registry store and the
// logger are borrowed and outlive the cache.
//
// Threads: any; every operation takes the cache's lock.

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <mutex>

class CBuffer;
class CQBUpdateCore;
class CRegistryStore;
class ILogger;

inline constexpr char16_t kAutoUpdateSubKey[] = u"AutoUpdate";

class CAutoUpdateCache {
public:
    CAutoUpdateCache(CRegistryStore& registry, ILogger& logger);
    CAutoUpdateCache(const CAutoUpdateCache&) = delete;
    CAutoUpdateCache& operator=(const CAutoUpdateCache&) = delete;

    // Replaces the running version's manifest and release notes.
    void SaveCurrent(const CBuffer& xml, const CBuffer& releaseNotes);
    void SaveCurrentReleaseNotes(const CBuffer& releaseNotes);
    // Stores the pending update's files; a file whose content is unchanged
    // is left alone.
    void SaveUpdate(const CBuffer& xml, const CBuffer& releaseNotes);
    // Records the installer; a different earlier installer is deleted.
    void SetUpdateInstaller(const CString& path);

    // 0 when present, else 2.
    [[nodiscard]] DWORD GetUpdateInstaller(CString& path);
    [[nodiscard]] DWORD GetUpdateReleaseNotes(CBuffer& releaseNotes);
    // The running version's notes when its manifest belongs to `revision`.
    [[nodiscard]] DWORD GetCurrentReleaseNotes(DWORD revision, CBuffer& releaseNotes);
    // 0 when the running version's manifest is valid for `revision` (its
    // bytes copied to `xml` when given); else both current entries are
    // removed and the answer is 2.
    [[nodiscard]] DWORD CheckCurrent(DWORD revision, CBuffer* xml);

    // The pending update for the running revision, or null. A pending
    // update that is the running revision becomes the current one; one that
    // cannot be read or is not newer is forgotten. With checkInstaller the
    // recorded installer is checked against the update; an installer that
    // does not name the update's revision is forgotten.
    std::unique_ptr<CQBUpdateCore> LoadPendingUpdate(DWORD revision, bool checkInstaller);

    // Forgets the pending update's entries and, with `all`, the current ones.
    void Clear(bool all);

private:
    [[nodiscard]] bool EntryPath(const char16_t* valueName, CString& path) const;
    [[nodiscard]] bool ReadEntry(const char16_t* valueName, CBuffer& bytes) const;
    void StoreEntry(const char16_t* valueName, const char16_t* fileName, const CBuffer& bytes);
    void RemoveEntry(const char16_t* valueName);
    void RemoveUpdateEntries();
    [[nodiscard]] bool PromoteEntry(const char16_t* fromValue, const char16_t* toValue, const char16_t* fileName);
    [[nodiscard]] DWORD CheckCurrentLocked(DWORD revision, CBuffer* xml);

    CRegistryStore& m_registry;
    ILogger& m_logger;
    std::mutex m_lock;
};
