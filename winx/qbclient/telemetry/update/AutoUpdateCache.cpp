#include "qbclient/telemetry/update/AutoUpdateCache.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/telemetry/update/UpdateCore.h"

#include "platform/Error.h"

#include <cstring>

namespace {

constexpr char16_t kUpdateXmlValue[] = u"AutoUpdateCacheUpdateXML";
constexpr char16_t kUpdateNotesValue[] = u"AutoUpdateCacheUpdateRN";
constexpr char16_t kUpdateExeValue[] = u"AutoUpdateCacheUpdateExe";
constexpr char16_t kCurrentXmlValue[] = u"AutoUpdateCacheCurrentXML";
constexpr char16_t kCurrentNotesValue[] = u"AutoUpdateCacheCurrentRN";

constexpr char16_t kUpdateXmlFile[] = u"update.xml";
constexpr char16_t kUpdateNotesFile[] = u"ReleaseNotes.html";
constexpr char16_t kCurrentXmlFile[] = u"current.xml";
constexpr char16_t kCurrentNotesFile[] = u"CurrentReleaseNotes.html";

bool SameBytes(const CBuffer& a, const CBuffer& b)
{
    return a.GetSize() == b.GetSize() && (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0);
}

}  // namespace

CAutoUpdateCache::CAutoUpdateCache(CRegistryStore& registry, ILogger& logger) : m_registry(registry), m_logger(logger)
{
}

bool CAutoUpdateCache::EntryPath(const char16_t* valueName, CString& path) const
{
    return m_registry.ReadString(path, valueName, kAutoUpdateSubKey) && !path.IsEmpty() && FileExists(path, true);
}

bool CAutoUpdateCache::ReadEntry(const char16_t* valueName, CBuffer& bytes) const
{
    CString path;
    return EntryPath(valueName, path) && CFile::ReadAll(path, bytes);
}

void CAutoUpdateCache::StoreEntry(const char16_t* valueName, const char16_t* fileName, const CBuffer& bytes)
{
    if (bytes.IsEmpty())
        return;
    const CString path = Context::GetAutoUpdateFolder() + u"/" + fileName;
    if (!CFile::WriteAll(path, bytes.GetData(), bytes.GetSize())) {
        m_logger.Error(u"CAutoUpdateCache: unable to write %s: %d", path.GetString(), GetLastError());
        return;
    }
    (void)m_registry.WriteString(path, valueName, kAutoUpdateSubKey);
}

void CAutoUpdateCache::RemoveEntry(const char16_t* valueName)
{
    CString path;
    if (m_registry.ReadString(path, valueName, kAutoUpdateSubKey) && !path.IsEmpty() && FileExists(path, true))
        (void)DeleteFilePath(path);
    (void)m_registry.WriteString(u"", valueName, kAutoUpdateSubKey);
}

void CAutoUpdateCache::RemoveUpdateEntries()
{
    RemoveEntry(kUpdateXmlValue);
    RemoveEntry(kUpdateNotesValue);
    RemoveEntry(kUpdateExeValue);
}

void CAutoUpdateCache::SaveCurrent(const CBuffer& xml, const CBuffer& releaseNotes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveEntry(kCurrentXmlValue);
    RemoveEntry(kCurrentNotesValue);
    StoreEntry(kCurrentXmlValue, kCurrentXmlFile, xml);
    StoreEntry(kCurrentNotesValue, kCurrentNotesFile, releaseNotes);
}

void CAutoUpdateCache::SaveCurrentReleaseNotes(const CBuffer& releaseNotes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveEntry(kCurrentNotesValue);
    StoreEntry(kCurrentNotesValue, kCurrentNotesFile, releaseNotes);
}

void CAutoUpdateCache::SaveUpdate(const CBuffer& xml, const CBuffer& releaseNotes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const struct {
        const char16_t* value;
        const char16_t* file;
        const CBuffer& bytes;
    } entries[] = {{kUpdateXmlValue, kUpdateXmlFile, xml}, {kUpdateNotesValue, kUpdateNotesFile, releaseNotes}};
    for (const auto& entry : entries) {
        CString path;
        if (EntryPath(entry.value, path)) {
            CBuffer stored;
            if (CFile::ReadAll(path, stored) && SameBytes(stored, entry.bytes))
                continue;
            RemoveEntry(entry.value);
        }
        StoreEntry(entry.value, entry.file, entry.bytes);
    }
}

void CAutoUpdateCache::SetUpdateInstaller(const CString& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CString recorded;
    if (EntryPath(kUpdateExeValue, recorded)) {
        if (recorded == path)
            return;
        (void)DeleteFilePath(recorded);
    }
    (void)m_registry.WriteString(path, kUpdateExeValue, kAutoUpdateSubKey);
}

DWORD CAutoUpdateCache::GetUpdateInstaller(CString& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return EntryPath(kUpdateExeValue, path) ? 0 : ERROR_FILE_NOT_FOUND;
}

DWORD CAutoUpdateCache::GetUpdateReleaseNotes(CBuffer& releaseNotes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return ReadEntry(kUpdateNotesValue, releaseNotes) ? 0 : ERROR_FILE_NOT_FOUND;
}

DWORD CAutoUpdateCache::CheckCurrentLocked(DWORD revision, CBuffer* xml)
{
    CBuffer bytes;
    if (ReadEntry(kCurrentXmlValue, bytes)) {
        CQBUpdateCore parser(revision, m_logger);
        bool applies = false;
        DWORD described = 0, minRevision = 0, maxQB = 0;
        if (parser.LoadManifest(bytes, applies) == 0 && parser.GetRevisionInfo(described, minRevision, maxQB) == 0 &&
            described == revision) {
            if (xml)
                *xml = std::move(bytes);
            return 0;
        }
    }
    RemoveEntry(kCurrentXmlValue);
    RemoveEntry(kCurrentNotesValue);
    return ERROR_FILE_NOT_FOUND;
}

DWORD CAutoUpdateCache::CheckCurrent(DWORD revision, CBuffer* xml)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return CheckCurrentLocked(revision, xml);
}

DWORD CAutoUpdateCache::GetCurrentReleaseNotes(DWORD revision, CBuffer& releaseNotes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (CheckCurrentLocked(revision, nullptr) != 0)
        return ERROR_FILE_NOT_FOUND;
    return ReadEntry(kCurrentNotesValue, releaseNotes) ? 0 : ERROR_FILE_NOT_FOUND;
}

bool CAutoUpdateCache::PromoteEntry(const char16_t* fromValue, const char16_t* toValue, const char16_t* fileName)
{
    CString from;
    if (!EntryPath(fromValue, from))
        return false;
    const CString to = Context::GetAutoUpdateFolder() + u"/" + fileName;
    if (!MoveFilePath(from, to, false))
        return false;
    return m_registry.WriteString(to, toValue, kAutoUpdateSubKey);
}

std::unique_ptr<CQBUpdateCore> CAutoUpdateCache::LoadPendingUpdate(DWORD revision, bool checkInstaller)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CBuffer xml;
    CString notesPath;
    if (ReadEntry(kUpdateXmlValue, xml) && EntryPath(kUpdateNotesValue, notesPath)) {
        auto parser = std::make_unique<CQBUpdateCore>(revision, m_logger);
        bool newer = false;
        DWORD updateRevision = 0, minRevision = 0, maxQB = 0;
        if (parser->LoadManifest(xml, newer) == 0 &&
            parser->GetRevisionInfo(updateRevision, minRevision, maxQB) == 0) {
            if (!newer) {
                if (updateRevision == revision) {
                    // The pending update is what runs now: its files describe
                    // the running version from here on.
                    (void)PromoteEntry(kUpdateXmlValue, kCurrentXmlValue, kCurrentXmlFile);
                    (void)PromoteEntry(kUpdateNotesValue, kCurrentNotesValue, kCurrentNotesFile);
                    RemoveUpdateEntries();
                    return nullptr;
                }
            } else {
                CString installer;
                if (checkInstaller && EntryPath(kUpdateExeValue, installer)) {
                    // An installer names its revision in its version
                    // resource; no installer carries one here, so none can
                    // be matched to the update and it is forgotten.
                    m_logger.Info(u"CAutoUpdateCache: the installer %s does not name revision %d",
                                  installer.GetString(), updateRevision);
                    RemoveEntry(kUpdateExeValue);
                }
                return parser;
            }
        }
    }
    RemoveUpdateEntries();
    return nullptr;
}

void CAutoUpdateCache::Clear(bool all)
{
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveUpdateEntries();
    if (all) {
        RemoveEntry(kCurrentXmlValue);
        RemoveEntry(kCurrentNotesValue);
    }
}
