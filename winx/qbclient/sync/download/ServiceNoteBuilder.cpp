#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/ServiceLimits.h"
#include "qbclient/api/values/SyncUtilities.h"
#include "qbclient/app/base/intl/SyncIntlResources.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/NoteLoader.h"
#include "qbclient/store/readers/ResourceLoader.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include <vector>

namespace qbsync {

using quillbox::orbis::LazyMap;
using quillbox::orbis::Note;
using quillbox::orbis::NoteAttributes;
using quillbox::orbis::NoteRestrictions;
using quillbox::orbis::Resource;
using quillbox::orbis::ResourceAttributes;

namespace {

constexpr const char* kUntitledNote = "Untitled note";
constexpr const char* kOctetStream = "application/octet-stream";
constexpr UINT kNoteTagLink = 0xD0;

// The local restriction bits of a note.
constexpr int kNoUpdateTitle = 0x1;
constexpr int kNoUpdateContent = 0x2;
constexpr int kNoEmail = 0x10;
constexpr int kNoShare = 0x20;
constexpr int kNoSharePublicly = 0x40;

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UntitledNoteTitle()
{
    CString text;
    if (CSyncIntlResources* texts = CSingletonT<CSyncIntlResources>::Instance())
        text = texts->GetUntitledNoteTitle();
    return text.IsEmpty() ? std::string(kUntitledNote) : text.ToUtf8();
}

// Sets a free-text field when it is not set yet and the local text passes
// the attribute pattern.
template <class Setter>
void SetText(bool isSet, const CString& text, Setter&& set)
{
    std::string utf8;
    if (!isSet && MatchesAttributePattern(utf8, text))
        set(utf8);
}

template <class Setter>
void SetTime(bool isSet, double date, Setter&& set)
{
    if (isSet)
        return;
    if (const int64_t time = DateToTimestamp(date))
        set(time);
}

std::string Digest(const BYTE* bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes), CMd5::kDigestSize);
}

}  // namespace

bool MatchesAttributePattern(std::string& target, const CString& text)
{
    target.clear();
    if (text.IsEmpty())
        return false;
    target = text.ToUtf8();
    if (quillbox::orbis::MatchesLimitPattern(quillbox::orbis::ServiceLimits::LIMIT_ATTRIBUTE_PATTERN, target))
        return true;
    target.clear();
    return false;
}

bool CServiceNoteBuilder::ChangedLocally(UINT uid, AttrDict attribute) const
{
    return HasAttrChange(m_base, uid, m_base->Aid(attribute));
}

std::string CServiceNoteBuilder::ItemGuid(UINT uid) const
{
    GUID guid = GUID_NULL;
    return uid != 0 && m_base->GetItemGuid(uid, guid) && guid != GUID_NULL ? GuidToStdString(guid) : std::string();
}

bool CServiceNoteBuilder::BuildNote(UINT uid, Note& note) const
{
    CSharedLockGuard hold(&m_base->GetLock());
    CNoteLoader::NoteInfo info(uid);
    if (!CNoteLoader(m_base).LoadNote(info, false))
        return false;

    const std::string guid = ItemGuid(uid);
    if (!guid.empty())
        note.__set_guid(guid);
    else
        note.__isset.guid = false;

    if (!note.__isset.title || note.title.empty()) {
        const std::string title = TrimSpaces(info.title.ToUtf8());
        note.__set_title(title.empty() ? UntitledNoteTitle() : title);
    }

    // A note whose content sync has not downloaded yet has none to give.
    if (!info.partialSync)
        BuildContent(uid, !guid.empty(), note);

    if (!note.__isset.created || note.created == 0) {
        const int64_t created = DateToTimestamp(info.dateCreated);
        note.__set_created(created != 0 ? created : CurrentTimestamp());
    }
    if (!note.__isset.updated || note.updated == 0) {
        const int64_t updated = DateToTimestamp(info.dateUpdated);
        note.__set_updated(updated != 0 ? updated : note.created);
    }
    if (info.isDeleted && (!note.__isset.deleted || note.deleted == 0))
        note.__set_deleted(DateToTimestamp(info.dateDeleted));

    if (info.restrictions != 0 && !note.__isset.restrictions) {
        NoteRestrictions restrictions;
        restrictions.__set_noUpdateTitle((info.restrictions & kNoUpdateTitle) != 0);
        restrictions.__set_noUpdateContent((info.restrictions & kNoUpdateContent) != 0);
        restrictions.__set_noEmail((info.restrictions & kNoEmail) != 0);
        restrictions.__set_noShare((info.restrictions & kNoShare) != 0);
        restrictions.__set_noSharePublicly((info.restrictions & kNoSharePublicly) != 0);
        note.__set_restrictions(restrictions);
    }
    note.__set_active(!info.isDeleted);

    const std::string notebookGuid = ItemGuid(m_base->GetNoteNotebook(uid));
    if (!notebookGuid.empty())
        note.__set_notebookGuid(notebookGuid);

    BuildNoteAttributes(uid, note.attributes);
    note.__isset.attributes = true;

    std::vector<UINT> resources;
    m_base->GetNoteResources(uid, resources);
    for (const UINT resourceUid : resources) {
        Resource resource;
        if (BuildResource(resource, resourceUid))
            note.resources.push_back(std::move(resource));
    }
    note.__isset.resources = true;

    BuildTags(uid, note);
    return true;
}

void CServiceNoteBuilder::BuildContent(UINT uid, bool hasGuid, Note& note) const
{
    if (HasMode(kBuildContentByHash) && hasGuid && !ChangedLocally(uid, AttrDict::CONTENT)) {
        UINT length = 0;
        if (m_base->GetUIntAttr(uid, m_base->Aid(AttrDict::CONTENT_LENGTH), length) && length != 0)
            note.__set_contentLength(static_cast<int32_t>(length));
        std::string hash;
        if (GetContentHash(uid, hash))
            note.__set_contentHash(hash);
        return;
    }
    std::string content;
    if (m_base->GetNoteContentUtf8(uid, content)) {
        note.__set_contentLength(static_cast<int32_t>(content.size()));
        std::string hash;
        if (GetContentHash(uid, hash))
            note.__set_contentHash(hash);
    }
    note.__set_content(std::move(content));
}

void CServiceNoteBuilder::BuildTags(UINT uid, Note& note) const
{
    std::vector<UINT> tags;
    m_base->GetLinks(uid, m_base->Aid(AttrDict::CATEGORY), kNoteTagLink, tags);
    std::vector<std::string> values;
    for (const UINT tag : tags) {
        std::string value = HasMode(kBuildTagsByName) ? m_base->GetItemNameString(tag, false).ToUtf8() : ItemGuid(tag);
        if (!value.empty())
            values.push_back(std::move(value));
    }
    if (HasMode(kBuildTagsByName))
        note.__set_tagNames(values);
    else
        note.__set_tagGuids(values);
}

bool CServiceNoteBuilder::GetContentHash(UINT uid, std::string& hash) const
{
    BYTE digest[CMd5::kDigestSize] = {};
    if (!m_base->GetNoteContentMd5(uid, digest))
        return false;
    hash = Digest(digest);
    return true;
}

void CServiceNoteBuilder::BuildNoteAttributes(UINT uid, NoteAttributes& a) const
{
    CSharedLockGuard hold(&m_base->GetLock());
    CNoteLoader::NoteInfo info(uid);
    if (!CNoteLoader(m_base).LoadNote(info, false))
        return;
    auto& set = a.__isset;

    SetTime(set.subjectDate, info.dateSubject, [&](int64_t v) { a.__set_subjectDate(v); });
    if (!set.latitude && !set.longitude && (info.latitude != 0 || info.longitude != 0)) {
        a.__set_latitude(info.latitude);
        a.__set_longitude(info.longitude);
    }
    if (!set.altitude && info.altitude != 0)
        a.__set_altitude(info.altitude);
    SetText(set.author, info.author, [&](const std::string& v) { a.__set_author(v); });
    SetText(set.source, info.source, [&](const std::string& v) { a.__set_source(v); });
    SetText(set.sourceURL, info.sourceUrl, [&](const std::string& v) { a.__set_sourceURL(v); });
    SetText(set.sourceApplication, info.sourceApp, [&](const std::string& v) { a.__set_sourceApplication(v); });
    SetTime(set.shareDate, info.dateShare, [&](int64_t v) { a.__set_shareDate(v); });
    SetTime(set.reminderOrder, info.reminderOrder, [&](int64_t v) { a.__set_reminderOrder(v); });
    SetTime(set.reminderDoneTime, info.reminderDoneTime, [&](int64_t v) { a.__set_reminderDoneTime(v); });
    SetTime(set.reminderTime, info.reminderTime, [&](int64_t v) { a.__set_reminderTime(v); });
    SetText(set.placeName, info.placeName, [&](const std::string& v) { a.__set_placeName(v); });
    SetText(set.contentClass, info.contentClass, [&](const std::string& v) { a.__set_contentClass(v); });
    if (!set.applicationData)
        BuildApplicationData(uid, a.applicationData);
    set.applicationData = true;
    SetText(set.lastEditedBy, info.lastEditedBy, [&](const std::string& v) { a.__set_lastEditedBy(v); });
    if (!set.classifications) {
        CString text;
        CQBBase::Utf8Map classifications;
        if (m_base->GetTextAttr(uid, m_base->Aid(AttrDict::CLASSIFICATIONS), text) && !text.IsEmpty() &&
            CQBBase::ParseClassifications(classifications, text) && !classifications.empty())
            a.__set_classifications(classifications);
    }
    if (!set.creatorId && info.creatorId != 0)
        a.__set_creatorId(info.creatorId);
    if (!set.lastEditorId && info.lastEditorId != 0)
        a.__set_lastEditorId(info.lastEditorId);
    if (!set.sharedWithBusiness && info.sharedWithBusiness)
        a.__set_sharedWithBusiness(true);
    if (!set.noteTitleQuality && info.titleQuality >= 1 && info.titleQuality <= 4)
        a.__set_noteTitleQuality(info.titleQuality - 1);
    if (!set.noteSummary) {
        CString summary;
        m_base->GetTextAttr(uid, m_base->Aid(AttrDict::NOTE_SUMMARY), summary);
        SetText(false, summary, [&](const std::string& v) { a.__set_noteSummary(v); });
    }
    if (!set.formerServiceLevel) {
        UINT level = 0;
        if (m_base->GetUIntAttr(uid, m_base->Aid(AttrDict::NOTE_FORMERSERVICELEVEL), level) && level != 0)
            a.__set_formerServiceLevel(level == 30 ? 3 : 1);
    }
}

bool CServiceNoteBuilder::BuildResource(Resource& resource, UINT uid) const
{
    CSharedLockGuard hold(&m_base->GetLock());
    CResourceData record(uid);
    if (!CResourceLoader(m_base).LoadResourceAttrRow(record, RESOURCE_LOAD_SHORT))
        return false;

    const std::string guid = ItemGuid(uid);
    if (!guid.empty())
        resource.__set_guid(guid);
    const std::string noteGuid = ItemGuid(record.noteUid);
    if (!noteGuid.empty())
        resource.__set_noteGuid(noteGuid);

    if (!BuildData(uid, !guid.empty(), resource))
        return false;

    std::string mime = record.mime.ToUtf8();
    if (mime.empty() && !GuessMimeType(resource.data.body, mime))
        mime = kOctetStream;
    resource.__set_mime(mime);

    if (HasMode(kBuildAlwaysRecognition) ||
        (!HasMode(kBuildNoRecognition) &&
         (!HasMode(kBuildDataByHashIfSynced) || ChangedLocally(uid, AttrDict::RECODATA))))
        BuildRecognition(uid, resource);

    if (record.width != 0)
        resource.__set_width(static_cast<int16_t>(record.width));
    if (record.height != 0)
        resource.__set_height(static_cast<int16_t>(record.height));
    if (record.duration != 0)
        resource.__set_duration(static_cast<int16_t>(record.duration));

    if (HasMode(kBuildContentByHash | kBuildDataByHashIfSynced | kBuildNoRecognition)) {
        UINT deleted = 0;
        m_base->GetUIntAttr(uid, m_base->Aid(AttrDict::RESOURCE_IS_DELETED), deleted);
        resource.__set_active(deleted == 0);
    }

    BuildResourceAttributes(uid, resource.attributes);
    resource.__isset.attributes = true;
    return true;
}

bool CServiceNoteBuilder::BuildData(UINT uid, bool hasGuid, Resource& resource) const
{
    const bool byHash = HasMode(kBuildDataByHashAlways) ||
                        (HasMode(kBuildDataByHashIfSynced) && hasGuid &&
                         !ChangedLocally(uid, AttrDict::RESOURCE_DATA) &&
                         !ChangedLocally(uid, AttrDict::RESOURCE_DATA_MD5));
    if (byHash) {
        UINT size = 0;
        if (!m_base->QueryResourceDataSize(uid, size) || size == 0)
            return false;
        resource.data.__set_size(static_cast<int32_t>(size));
        BYTE digest[CMd5::kDigestSize] = {};
        if (m_base->GetResourceMd5(uid, digest))
            resource.data.__set_bodyHash(Digest(digest));
        resource.__isset.data = true;
        return true;
    }
    CBuffer bytes;
    if (!m_base->GetResourceData(uid, bytes) || bytes.GetSize() == 0)
        return false;
    CMd5 md5;
    md5.Compute(bytes.GetData(), bytes.GetSize());
    resource.data.__set_body(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()));
    resource.data.__set_size(static_cast<int32_t>(bytes.GetSize()));
    resource.data.__set_bodyHash(Digest(md5.GetDigest()));
    resource.__isset.data = true;
    return true;
}

void CServiceNoteBuilder::BuildRecognition(UINT uid, Resource& resource) const
{
    std::string recognition;
    if (!m_base->GetTextAttrUtf8(uid, m_base->Aid(AttrDict::RECODATA), recognition))
        return;
    const size_t end = recognition.find_last_not_of('\0');
    if (end == std::string::npos)
        return;
    recognition.resize(end + 1);
    resource.recognition.__set_size(static_cast<int32_t>(recognition.size()));
    resource.recognition.__set_body(std::move(recognition));
    resource.__isset.recognition = true;
}

void CServiceNoteBuilder::BuildResourceAttributes(UINT uid, ResourceAttributes& a) const
{
    CSharedLockGuard hold(&m_base->GetLock());
    CResourceData record(uid);
    if (!CResourceLoader(m_base).LoadResourceAttrRow(record, RESOURCE_LOAD_SHORT))
        return;
    auto& set = a.__isset;
    SetText(set.sourceURL, record.sourceUrl, [&](const std::string& v) { a.__set_sourceURL(v); });
    SetTime(set.timestamp, record.timestamp, [&](int64_t v) { a.__set_timestamp(v); });
    if (!set.latitude && !set.longitude && (record.latitude != 0 || record.longitude != 0)) {
        a.__set_latitude(record.latitude);
        a.__set_longitude(record.longitude);
    }
    if (!set.altitude && record.altitude != 0)
        a.__set_altitude(record.altitude);
    SetText(set.cameraMake, record.cameraMake, [&](const std::string& v) { a.__set_cameraMake(v); });
    SetText(set.cameraModel, record.cameraModel, [&](const std::string& v) { a.__set_cameraModel(v); });
    SetText(set.recoType, record.recoType, [&](const std::string& v) { a.__set_recoType(v); });
    SetText(set.fileName, record.fileName, [&](const std::string& v) { a.__set_fileName(v); });
    if (!set.attachment && record.isAttachment)
        a.__set_attachment(true);
    if (!set.applicationData)
        BuildApplicationData(uid, a.applicationData);
    set.applicationData = true;
}

void CServiceNoteBuilder::BuildApplicationData(UINT uid, LazyMap& data) const
{
    CQBBase::TextMap values;
    m_base->GetAppData(uid, values);
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : values)
        map[key.ToUtf8()] = value.ToUtf8();
    data.__set_fullMap(map);
}

}  // namespace qbsync
