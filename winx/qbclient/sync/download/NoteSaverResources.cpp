// The resource half of OrbisNoteSaver: the resources of a downloaded note
// become local resource items with their data, recognition data and
// alternate data; resources the note no longer has are deleted.

#include "qbclient/sync/download/NoteSaver.h"

#include "qbclient/api/values/OrbisConversions.h"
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
        const UINT aid = m_base.Aid(dimension.attribute);
        if (dimension.isSet && dimension.value != 0)
            item->SetUIntAttr(aid, static_cast<UINT>(static_cast<int32_t>(dimension.value)));
        else
            item->DeleteAttrs(aid);
    }

    if (resource.__isset.attributes)
        StoreResourceAttributes(m_base, *item, resource.attributes);
    SaveResourceData(*item, resource, resource.noteGuid);
    SaveResourceRecognition(*item, resource);
    SaveResourceAlternateData(tran, *item, resource);
    m_savedItems.push_back(item->GetUid());
    return item;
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
        return;
    }
    if ((m_options & kDeferResourceData) != 0 && !resource.guid.empty()) {
        SyncLogInfo(u"* Retrieving resource data, size=%u", static_cast<UINT>(data.size));
        SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), noteGuid.c_str());
        m_deferredResources.push_back(resource);
        return;
    }
    // The body comes later; size and hash describe it meanwhile.
    item.SetUIntAttr(m_base.Aid(AttrDict::RESOURCE_DATA_SIZE), static_cast<UINT>(data.size));
    if (HasDigest(data.bodyHash))
        item.SetBlobAttr(m_base.Aid(AttrDict::RESOURCE_DATA_MD5), data.bodyHash.data(), CMd5::kDigestSize);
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
    if (recognition.__isset.body)
        m_base.SetItemRecoData(&item, recognition.body, 0);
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
        if (!alternate.__isset.body)
            return;
    }
    for (const UINT uid : alternates)
        if (CItem* stored = tran.GetItem(uid); stored && !tran.KillItem(stored))
            return;
    if (alternate.size != 0)
        StoreAlternateData(tran, item, alternate.body);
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
