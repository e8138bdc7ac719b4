// The resource half of OrbisNoteSaver: the resources of a downloaded note
// become local resource items with their data, recognition data and
// alternate data; resources the note no longer has are deleted.

#include "qbclient/sync/download/NoteSaver.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/resources/NoteResourceRetriever.h"

#include <map>

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::Resource;

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kNoteResourcesAfl = 0x50;
constexpr UINT kAltResourcesAfl = 0x50;
constexpr UINT kKeepResourceFlag = 0x1;
constexpr const char16_t* kUntitledNote = u"Untitled note";

// The note list kinds of a placeholder note.
constexpr UINT kActiveKind = 0;
constexpr UINT kLinkedKind = 2;

bool HasDigest(const std::string& hash)
{
    return hash.size() == CMd5::kDigestSize;
}

const BYTE* DigestBytes(const std::string& hash)
{
    return reinterpret_cast<const BYTE*>(hash.data());
}

CString HashText(const std::string& hash)
{
    CString text;
    if (HasDigest(hash))
        Md5DigestToHex(DigestBytes(hash), text);
    return text;
}

// RESOURCE_WIDTH, RESOURCE_HEIGHT and RESOURCE_DURATION: set when the
// service sent them non-zero, removed otherwise.
void SaveResourceDimensions(CQBBase& base, CItem& item, const Resource& resource)
{
    const struct {
        AttrDict attribute;
        bool isSet;
        int16_t value;
    } dimensions[] = {
        {AttrDict::RESOURCE_WIDTH, resource.__isset.width, resource.width},
        {AttrDict::RESOURCE_HEIGHT, resource.__isset.height, resource.height},
        {AttrDict::RESOURCE_DURATION, resource.__isset.duration, resource.duration},
    };
    for (const auto& dimension : dimensions) {
        const UINT aid = base.Aid(dimension.attribute);
        if (dimension.isSet && dimension.value != 0)
            item.SetUIntAttr(aid, static_cast<UINT>(static_cast<int32_t>(dimension.value)));
        else
            item.DeleteAttrs(aid);
    }
}

}  // namespace

void OrbisNoteSaver::LinkToNote(CTran& tran, CItem& resource, const CItem& note)
{
    if (note.HasLink(m_base.Aid(AttrDict::RESOURCE), kNoteResourcesAfl, resource.GetUid()))
        return;
    if (!m_base.SetResourceNoteInTran(tran, &resource, note.GetUid()))
        SyncLogError(u"* Cannot link resource %u to note %u", resource.GetUid(), note.GetUid());
}

void OrbisNoteSaver::SaveNoteResources(CTran& tran, CItem& note, const Note& service, int context)
{
    std::vector<UINT> linked;
    note.GetLinks(m_base.Aid(AttrDict::RESOURCE), kNoteResourcesAfl, linked);
    std::map<GUID, UINT, bool (*)(const GUID&, const GUID&)> local(
        [](const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; });
    for (const UINT uid : linked)
        if (const CItem* resource = tran.GetItem(uid); resource && !resource->HasNullGuid())
            local[resource->GetGuid()] = uid;

    for (const Resource& resource : service.resources) {
        if (CItem* item = SaveResource(tran, resource, context)) {
            LinkToNote(tran, *item, note);
        }
        local.erase(ParseGuid(resource.guid));
    }

    for (const auto& [guid, uid] : local) {
        CItem* resource = tran.GetItem(uid);
        if (!resource)
            continue;
        UINT flags = 0;
        resource->GetUIntAttr(m_base.Aid(AttrDict::FLAGS), flags);
        if ((flags & kKeepResourceFlag) != 0)
            continue;
        SyncLogInfo(u"* Deleting local resource \"%s\"",
                    TruncateWithEllipsis(m_base.GetLoadedItemNameString(resource, false), kNameLogLimit).GetString());
        SyncLogInfo(u"* resource=%S, note={%S}", GuidToStdString(guid).c_str(), GuidToStdString(note.GetGuid()).c_str());
        if (!m_base.DeleteResource(tran, uid, nullptr))
            SyncLogError(u"* Cannot delete local resource %u", uid);
    }
}

CItem* OrbisNoteSaver::SaveResource(CTran& tran, const Resource& resource, int context)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const CString hashText = HashText(resource.data.bodyHash);
    const char16_t* placeholder = resource.data.__isset.body ? u"" : u" placeholder";
    CString size;
    FormatByteSize(size, static_cast<ULONGLONG>(std::max(resource.data.size, 0)), 0);

    const GUID guid = ParseGuid(resource.guid);
    CItem* item = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    const UINT resources = m_base.Aid(AttrDict::RESOURCES);
    if (item && ItemIsInList(item, resources, resources)) {
        SyncLogInfo(u"[NoteSaver] Updating local resource \"%s\"%s, %s",
                    TruncateWithEllipsis(m_base.GetLoadedItemNameString(item, false), kNameLogLimit).GetString(),
                    placeholder, size.GetString());
    } else {
        if (item && !tran.KillItem(item))
            return nullptr;
        item = m_base.CreateResourceItem(tran, hashText, guid != GUID_NULL ? &guid : nullptr);
        if (!item)
            return nullptr;
        item->SetDateAttr(m_base.Aid(AttrDict::DATE_CREATED), GetCurrentUtcDate());
        SyncLogInfo(u"[NoteSaver] Creating local resource \"%s\"%s, %s",
                    TruncateWithEllipsis(hashText, kNameLogLimit).GetString(), placeholder, size.GetString());
    }
    SyncLogInfo(u"* resource=%S, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());

    if (!resource.noteGuid.empty()) {
        if (CItem* note = EnsureResourceNote(tran, resource.noteGuid, context)) {
            LinkToNote(tran, *item, *note);
        }
    }

    SaveResourceDimensions(m_base, *item, resource);


    if (resource.__isset.attributes) {
        StoreResourceAttributes(m_base, *item, resource.attributes);
    } else if (m_client && !resource.guid.empty()) {
        SyncLogInfo(u"* Retrieving resource attributes");
        SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
        quillbox::orbis::ResourceAttributes attributes;
        m_client->getResourceAttributes(attributes, resource.guid);
        StoreResourceAttributes(m_base, *item, attributes);
    }
    SaveResourceParts(tran, *item, resource);
    m_savedItems.push_back(item->GetUid());
    return item;
}

void OrbisNoteSaver::SaveResourceParts(CTran& tran, CItem& item, const Resource& resource)
{
    SaveResourceData(item, resource, resource.noteGuid);
    SaveResourceRecognition(item, resource);
    SaveResourceAlternateData(tran, item, resource);
}

UINT OrbisNoteSaver::CreateResourceFromData(CTran& tran, UINT noteUid, const Resource& resource, const void* data,
                                            UINT size)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = ParseGuid(resource.guid);
    CItem* item = m_base.CreateResourceForNote(tran, noteUid, HashText(resource.data.bodyHash), data, size,
                                               guid != GUID_NULL ? &guid : nullptr);
    if (!item)
        return 0;
    SaveResourceDimensions(m_base, *item, resource);
    if (resource.__isset.attributes)
        StoreResourceAttributes(m_base, *item, resource.attributes);
    // The body is stored: the parts step must neither fetch nor store it.
    Resource rest = resource;
    rest.__isset.data = false;
    rest.data.__isset.body = false;
    SaveResourceParts(tran, *item, rest);
    return item->GetUid();
}

CItem* OrbisNoteSaver::EnsureResourceNote(CTran& tran, const std::string& noteGuid, int context)
{
    const GUID guid = ParseGuid(noteGuid);
    if (guid == GUID_NULL)
        return nullptr;
    const bool foreign = context != kAccountNoteContext;
    if (CItem* existing = tran.GetItemByGuid(guid)) {
        const bool usable = foreign ? m_base.ItemIsLinkedNote(existing) || m_base.ItemIsDeletedLinkedNote(existing)
                                    : m_base.ItemIsActiveNote(existing) || m_base.ItemIsDeletedNote(existing) ||
                                          m_base.ItemIsSharedNote(existing);
        if (usable)
            return existing;
        if (!tran.KillItem(existing))
            return nullptr;
    }
    // The note's own record fills the placeholder when it arrives.
    return m_base.CreateNote(tran, kUntitledNote, &guid, foreign ? kLinkedKind : kActiveKind);
}

void OrbisNoteSaver::SaveResourceData(CItem& item, const Resource& resource, const std::string& noteGuid)
{
    const auto& data = resource.data;
    if (HasDigest(data.bodyHash) && m_base.IsItemResourceDataAvailable(item) &&
        m_base.IsItemResourceMd5(item, DigestBytes(data.bodyHash)))
        return;
    item.SetTextAttrA(m_base.Aid(AttrDict::RESOURCE_DATA_TYPE), resource.mime.c_str());
    if (resource.__isset.data && data.__isset.body) {
        m_base.SetResourceDataInline(item, data.body.data(), static_cast<UINT>(data.body.size()));
    } else if (!resource.guid.empty() && ((m_options & kDeferResourceData) != 0 || (m_client && resource.__isset.data))) {
        SyncLogInfo(u"* Retrieving resource data, size=%u", static_cast<UINT>(data.size));
        SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), noteGuid.c_str());
        if ((m_options & kDeferResourceData) != 0) {
            m_deferredResources.push_back(resource);
            return;
        }
        std::string body;
        m_client->getResourceData(body, resource.guid);
        m_base.SetResourceDataInline(item, body.data(), static_cast<UINT>(body.size()));
    } else {
        // The body comes later; size and hash describe it meanwhile.
        item.SetUIntAttr(m_base.Aid(AttrDict::RESOURCE_DATA_SIZE), static_cast<UINT>(data.size));
        if (HasDigest(data.bodyHash))
            item.SetBlobAttr(m_base.Aid(AttrDict::RESOURCE_DATA_MD5), data.bodyHash.data(), CMd5::kDigestSize);
    }
    SaveResourceSearchText(item, resource);
}

void OrbisNoteSaver::SaveResourceSearchText(CItem& item, const Resource& resource)
{
    if (!m_client || resource.guid.empty() || !IsIndexableMimeType(CString(std::string_view(resource.mime))))
        return;
    SyncLogInfo(u"* Retrieving resource search text for \"%S\"", resource.mime.c_str());
    SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
    // The service's empty answer still marks the text as fetched.
    std::string text = " ";
    try {
        m_client->getResourceSearchText(text, resource.guid);
        SyncLogInfo(u"* resource search text %u bytes", static_cast<UINT>(text.size()));
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        m_client->HandleOrbisUserException(failure);
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        m_client->HandleOrbisSystemException(failure);
        text.clear();
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        m_client->HandleOrbisNotFoundException(failure);
    }
    m_base.SetItemSearchTextUtf8(&item, text, 0);
}

void OrbisNoteSaver::SaveResourceRecognition(CItem& item, const Resource& resource)
{
    if (!resource.__isset.recognition)
        return;
    const auto& recognition = resource.recognition;
    if (recognition.size == 0) {
        item.DeleteAttrs(m_base.Aid(AttrDict::RECODATA));
        item.DeleteAttrs(m_base.Aid(AttrDict::RECODATA_MD5));
        return;
    }
    if (HasDigest(recognition.bodyHash) && m_base.ItemHasRecoData(item) &&
        m_base.IsItemRecoDataMd5(item, DigestBytes(recognition.bodyHash)))
        return;
    if (recognition.__isset.body) {
        m_base.SetItemRecoData(&item, recognition.body, 0);
        return;
    }
    if (!m_client || resource.guid.empty())
        return;
    SyncLogInfo(u"* Retrieving resource reco data, size=%u", static_cast<UINT>(recognition.size));
    SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
    std::string body;
    m_client->getResourceRecognition(body, resource.guid);
    m_base.SetItemRecoData(&item, body, 0);
}

void OrbisNoteSaver::SaveResourceAlternateData(CTran& tran, CItem& item, const Resource& resource)
{
    if (!resource.__isset.alternateData)
        return;
    const auto& alternate = resource.alternateData;
    std::vector<UINT> alternates;
    item.GetLinks(m_base.Aid(AttrDict::ALT_RESOURCE), kAltResourcesAfl, alternates);
    if (alternate.size != 0) {
        for (const UINT uid : alternates) {
            const CItem* stored = tran.GetItem(uid);
            if (stored && HasDigest(alternate.bodyHash) && m_base.IsItemResourceMd5(*stored, DigestBytes(alternate.bodyHash)))
                return;
        }
    }
    std::string fetched;
    const bool fetch = alternate.size != 0 && !alternate.__isset.body;
    if (fetch) {
        if (!m_client || resource.guid.empty())
            return;
        SyncLogInfo(u"* Retrieving alternate resource data, size=%u", static_cast<UINT>(alternate.size));
        SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
        m_client->getResourceAlternateData(fetched, resource.guid);
    }
    for (const UINT uid : alternates)
        if (CItem* stored = tran.GetItem(uid); stored && !tran.KillItem(stored))
            return;
    if (alternate.size != 0)
        StoreAlternateData(tran, item, fetch ? fetched : alternate.body);
}

bool OrbisNoteSaver::StoreAlternateData(CTran& tran, CItem& item, const std::string& bytes)
{
    const CString name = m_base.GetLoadedItemNameString(&item, false);
    CItem* alternate = m_base.CreateAltResource(tran, &item, name, bytes.data(), static_cast<UINT>(bytes.size()));
    if (!alternate)
        return false;
    for (const AttrDict copied : {AttrDict::RESOURCE_DATA_TYPE, AttrDict::FILE_NAME}) {
        CString text;
        if (item.GetTextAttr(m_base.Aid(copied), text))
            alternate->SetTextAttr(m_base.Aid(copied), text);
    }
    return true;
}

}  // namespace qbsync
