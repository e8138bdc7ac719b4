#include "qbclient/sync/resources/NoteResourceRetriever.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <cstring>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr UINT kChildrenAfl = 0x50;   // the note's list of its resources
constexpr UINT kAltResourcesAfl = 0x50;
constexpr UINT kNameTruncation = 40;

// Any character that is no hexadecimal digit counts as 0.
BYTE LenientHexDigit(char16_t c)
{
    BYTE value = 0;
    return HexDigitValue(c, value) ? value : 0;
}

// A service hash is compared only when it is a whole MD5 digest; any other
// length counts as different from what is stored.
const BYTE* Md5Of(const Data& data)
{
    if (!data.__isset.bodyHash || data.bodyHash.size() != 16)
        return nullptr;
    return reinterpret_cast<const BYTE*>(data.bodyHash.data());
}

CString Wide(const std::string& utf8)
{
    return CString(winx::Utf8ToUtf16(utf8).c_str());
}

CString BracedUpper(const GUID& guid)
{
    CString text = FormatGuid(guid);
    text.MakeUpper();
    return text;
}

bool SetOrRemoveText(CItem& item, UINT aid, bool isSet, const std::string& value)
{
    if (isSet)
        return item.SetTextAttr(aid, Wide(value).GetString()) != nullptr;
    item.RemoveAttr(aid, TypedAttrAfl(0, atText));
    return true;
}

bool SetOrRemoveCoordinate(CItem& item, UINT aid, bool isSet, double value)
{
    if (isSet)
        return item.SetTextAttr(aid, FormatGeoCoordinate(value).GetString()) != nullptr;
    item.DeleteAttrs(aid);
    return true;
}

}  // namespace

std::string ContentHashBytes(const CString& hex)
{
    std::string bytes;
    const int pairs = hex.GetLength() / 2;
    bytes.reserve(pairs);
    for (int i = 0; i < pairs; ++i)
        bytes.push_back(static_cast<char>(LenientHexDigit(hex[2 * i]) << 4 | LenientHexDigit(hex[2 * i + 1])));
    return bytes;
}

CNoteResourceRetrieverDelegate::CNoteResourceRetrieverDelegate(CQBBase& base, bool fetchBodies, UINT targetNote,
                                                               const GUID& noteGuid, std::set<CString> hashes)
    : m_base(base), m_fetchBodies(fetchBodies), m_targetNote(targetNote), m_noteGuid(noteGuid),
      m_hashes(std::move(hashes))
{
}

bool CNoteResourceRetrieverDelegate::Execute(CNoteStoreClient& client)
{
    m_client = &client;
    const std::string noteGuid = GuidToStdString(m_noteGuid);
    for (const CString& hash : m_hashes) {
        SyncLogInfo(u"[ResourceRetriever] Retrieving resource %s for note %s", hash.GetString(),
                    BracedUpper(m_noteGuid).GetString());
        try {
            Resource resource;
            client.getResourceByHash(resource, noteGuid, ContentHashBytes(hash), m_fetchBodies, m_fetchBodies,
                                     m_fetchBodies);
            SyncLogInfo(u"[ResourceRetriever] Received resource %s data, size %u bytes", hash.GetString(),
                        static_cast<UINT>(resource.data.size));
            StoreResource(resource);
        } catch (const OrbisNotFoundException& notFound) {
            if (notFound.identifier != "Resource" || Wide(notFound.key).CompareNoCase(hash) != 0)
                throw;
            SyncLogInfo(u"[ResourceRetriever] Resource %s has not been found on the service", hash.GetString());
        }
    }
    return true;
}

CNoteResourceRetrieverDelegate::StoredState
CNoteResourceRetrieverDelegate::ReadStoredState(const Resource& resource)
{
    StoredState stored;
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    CItem* item = tran.GetItemByGuid(ParseGuid(resource.guid));
    if (!item || !ItemIsInList(item, m_base.Aid(AttrDict::RESOURCES), m_base.Aid(AttrDict::RESOURCES)))
        return stored;
    if (const BYTE* md5 = Md5Of(resource.data))
        stored.dataCurrent = m_base.IsItemResourceMd5(*item, md5) && m_base.IsItemResourceDataAvailable(*item);
    if (const BYTE* md5 = Md5Of(resource.recognition))
        stored.recognitionCurrent = m_base.IsItemRecoDataMd5(*item, md5);
    if (const BYTE* md5 = Md5Of(resource.alternateData))
        stored.alternateCurrent = m_base.NoteHasAltResourceWithMd5InTran(tran, *item, md5);
    return stored;
}

void CNoteResourceRetrieverDelegate::LogResourceLine(const Resource& resource) const
{
    SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
}

void CNoteResourceRetrieverDelegate::FetchMissingParts(Resource& resource, const StoredState& stored)
{
    if (m_fetchBodies && !stored.dataCurrent && (!resource.__isset.data || !resource.data.__isset.body)) {
        SyncLogInfo(u"* Retrieving resource data, size=%u", static_cast<UINT>(resource.data.size));
        LogResourceLine(resource);
        m_client->getResourceData(resource.data.body, resource.guid);
        resource.__isset.data = true;
        resource.data.__isset.body = true;
    }
    if (!resource.__isset.attributes) {
        SyncLogInfo(u"* Retrieving resource attributes");
        LogResourceLine(resource);
        m_client->getResourceAttributes(resource.attributes, resource.guid);
        resource.__isset.attributes = true;
    }
    if (m_fetchBodies && resource.__isset.recognition && resource.recognition.size != 0 &&
        !stored.recognitionCurrent && !resource.recognition.__isset.body) {
        SyncLogInfo(u"* Retrieving resource reco data, size=%u", static_cast<UINT>(resource.recognition.size));
        LogResourceLine(resource);
        m_client->getResourceRecognition(resource.recognition.body, resource.guid);
        resource.recognition.__isset.body = true;
    }
    if (m_fetchBodies && resource.__isset.alternateData && resource.alternateData.size != 0 &&
        !stored.alternateCurrent && !resource.alternateData.__isset.body) {
        SyncLogInfo(u"* Retrieving alternate resource data, size=%u",
                    static_cast<UINT>(resource.alternateData.size));
        LogResourceLine(resource);
        m_client->getResourceAlternateData(resource.alternateData.body, resource.guid);
        resource.alternateData.__isset.body = true;
    }
}

bool CNoteResourceRetrieverDelegate::StoreResource(Resource& resource)
{
    FetchMissingParts(resource, ReadStoredState(resource));
    // The store may have changed while the bodies came: judge again under
    // the lock that the writes take.
    bool committed = false;
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        const StoredState stored = ReadStoredState(resource);
        const CString hashText =
            ::BytesToHex(resource.data.bodyHash.data(), static_cast<UINT>(resource.data.bodyHash.size()));
        CItem* item = FindOrCreateItem(tran, resource, hashText);
        if (!item)
            return false;
        LogResourceLine(resource);
        if (!LinkToTargetNote(tran, *item) || !StoreData(*item, resource, stored) || !StoreDimensions(*item, resource) ||
            !StoreResourceAttributes(m_base, *item, resource.attributes) ||
            !StoreRecognition(*item, resource, stored) || !StoreAlternateData(tran, *item, resource, stored)) {
            SyncLogError(u"[ResourceRetriever] Can't store resource, error: %s",
                         CBaseLastError::GetErrorText().GetString());
            return false;
        }
        if (CItem* note = tran.GetItem(m_targetNote))
            note->SetDateAttr(m_base.Aid(AttrDict::DATE_UPDATED), GetCurrentUtcDate());
        committed = tran.Commit();
        if (!committed)
            SyncLogError(u"[ResourceRetriever] Can't commit transaction, error: %s",
                         CBaseLastError::GetErrorText().GetString());
    }
    if (committed)
        ++m_retrievedCount;
    return committed;
}

CItem* CNoteResourceRetrieverDelegate::FindOrCreateItem(CTran& tran, const Resource& resource, const CString& hashText)
{
    const GUID guid = ParseGuid(resource.guid);
    CItem* item = tran.GetItemByGuid(guid);
    if (item && ItemIsInList(item, m_base.Aid(AttrDict::RESOURCES), m_base.Aid(AttrDict::RESOURCES))) {
        CString name;
        item->GetTextAttr(0, name);
        SyncLogInfo(u"* Updating local resource \"%s\"", TruncateWithEllipsis(name, kNameTruncation).GetString());
        if (!item->SetTextAttr(0, hashText.GetString()) ||
            !item->SetDateAttr(m_base.Aid(AttrDict::DATE_RESYNCED), GetCurrentUtcDate()))
            return nullptr;
        return item;
    }
    // An item of that GUID that is no resource is replaced.
    if (item && !tran.KillItem(item))
        return nullptr;
    item = m_base.CreateResourceItem(tran, hashText.GetString(), &guid);
    if (!item) {
        SyncLogError(u"[ResourceRetriever] Can't create new resource, error: %s",
                     CBaseLastError::GetErrorText().GetString());
        return nullptr;
    }
    if (!item->SetDateAttr(m_base.Aid(AttrDict::DATE_RECEIVED), GetCurrentUtcDate()))
        return nullptr;
    SyncLogInfo(u"* Creating local resource \"%s\"", TruncateWithEllipsis(hashText, kNameTruncation).GetString());
    return item;
}

bool CNoteResourceRetrieverDelegate::LinkToTargetNote(CTran& tran, CItem& item)
{
    const UINT link = m_base.Aid(AttrDict::RESOURCE);
    const UINT current = GetFirstItemLink(&item, link, 0xA0);
    if (current == m_targetNote)
        return true;
    if (current != 0) {
        CItem* previous = tran.GetItem(current);
        if (previous && !tran.RemoveLinkTarget(previous, link, kChildrenAfl, item.GetUid()))
            return false;
    }
    CItem* note = tran.GetItem(m_targetNote);
    return note && tran.AddLink(note, link, kChildrenAfl, item.GetUid(), true) != nullptr;
}

bool CNoteResourceRetrieverDelegate::StoreData(CItem& item, const Resource& resource, const StoredState& stored)
{
    if (stored.dataCurrent)
        return true;
    if (!item.SetTextAttr(m_base.Aid(AttrDict::RESOURCE_DATA_TYPE), Wide(resource.mime).GetString()))
        return false;
    const Data& data = resource.data;
    if (data.__isset.body)
        return m_base.SetResourceDataInline(item, data.body.data(), static_cast<UINT>(data.body.size()));
    // Without a body the service's size and hash describe the data to come;
    // an empty body's would claim the resource is empty.
    if (data.__isset.size && !item.SetUIntAttr(m_base.Aid(AttrDict::RESOURCE_DATA_SIZE), static_cast<UINT>(data.size)))
        return false;
    if (const BYTE* md5 = Md5Of(data))
        return item.SetBlobAttr(m_base.Aid(AttrDict::RESOURCE_DATA_MD5), md5, 16) != nullptr;
    return true;
}

bool CNoteResourceRetrieverDelegate::StoreDimensions(CItem& item, const Resource& resource)
{
    const struct {
        AttrDict id;
        bool isSet;
        int16_t value;
    } dimensions[] = {
        {AttrDict::RESOURCE_WIDTH, resource.__isset.width, resource.width},
        {AttrDict::RESOURCE_HEIGHT, resource.__isset.height, resource.height},
        {AttrDict::RESOURCE_DURATION, resource.__isset.duration, resource.duration},
    };
    for (const auto& dimension : dimensions) {
        const UINT aid = m_base.Aid(dimension.id);
        if (!dimension.isSet) {
            // The values are stored as UINT: that is what must go.
            item.RemoveAttr(aid, TypedAttrAfl(0, atUInt));
            continue;
        }
        if (!item.SetUIntAttr(aid, static_cast<UINT>(static_cast<int32_t>(dimension.value))))
            return false;
    }
    return true;
}

bool CNoteResourceRetrieverDelegate::StoreRecognition(CItem& item, const Resource& resource, const StoredState& stored)
{
    if (!resource.__isset.recognition)
        return true;
    if (resource.recognition.size == 0) {
        item.DeleteAttrs(m_base.Aid(AttrDict::RECODATA));
        item.DeleteAttrs(m_base.Aid(AttrDict::RECODATA_MD5));
        return true;
    }
    if (stored.recognitionCurrent || !resource.recognition.__isset.body)
        return true;
    return m_base.SetItemRecoData(&item, resource.recognition.body, 0);
}

bool CNoteResourceRetrieverDelegate::StoreAlternateData(CTran& tran, CItem& item, const Resource& resource,
                                                        const StoredState& stored)
{
    if (!resource.__isset.alternateData)
        return true;
    const UINT link = m_base.Aid(AttrDict::ALT_RESOURCE);
    std::vector<UINT> alternates;
    GetItemLinkAttr(&item, link, kAltResourcesAfl, alternates);
    const bool empty = resource.alternateData.size == 0;
    if (!empty && (stored.alternateCurrent || !resource.alternateData.__isset.body))
        return true;
    for (UINT uid : alternates) {
        CItem* alternate = tran.GetItem(uid);
        if (alternate && !tran.KillItem(alternate))
            return false;
    }
    if (empty)
        return true;
    const std::string& body = resource.alternateData.body;
    return m_base.CreateAltResource(tran, &item, nullptr, body.data(), static_cast<UINT>(body.size())) != nullptr;
}

bool StoreResourceAttributes(CQBBase& base, CItem& item, const ResourceAttributes& attributes)
{
    const auto& isSet = attributes.__isset;
    if (!SetOrRemoveText(item, base.Aid(AttrDict::SOURCEURL), isSet.sourceURL, attributes.sourceURL))
        return false;
    double date = 0;
    if (isSet.timestamp) {
        TimestampToDate(attributes.timestamp, date);
        if (!item.SetDateAttr(base.Aid(AttrDict::TIMESTAMP), date))
            return false;
    } else {
        item.RemoveAttr(base.Aid(AttrDict::TIMESTAMP), TypedAttrAfl(0, atDate));
    }
    if (!SetOrRemoveCoordinate(item, base.Aid(AttrDict::LATITUDE), isSet.latitude, attributes.latitude) ||
        !SetOrRemoveCoordinate(item, base.Aid(AttrDict::LONGITUDE), isSet.longitude, attributes.longitude) ||
        !SetOrRemoveCoordinate(item, base.Aid(AttrDict::ALTITUDE), isSet.altitude, attributes.altitude) ||
        !SetOrRemoveText(item, base.Aid(AttrDict::CAMERA_MAKE), isSet.cameraMake, attributes.cameraMake) ||
        !SetOrRemoveText(item, base.Aid(AttrDict::CAMERA_MODEL), isSet.cameraModel, attributes.cameraModel) ||
        !SetOrRemoveText(item, base.Aid(AttrDict::RECO_TYPE), isSet.recoType, attributes.recoType) ||
        !SetOrRemoveText(item, base.Aid(AttrDict::FILE_NAME), isSet.fileName, attributes.fileName))
        return false;
    const UINT attachment = base.Aid(AttrDict::ATTACHMENT);
    if (isSet.attachment) {
        if (!item.SetUIntAttr(attachment, attributes.attachment ? 1 : 0))
            return false;
    } else {
        item.DeleteAttrs(attachment);
    }
    const UINT keyAid = base.Aid(AttrDict::APPDATA_KEY);
    const UINT valueAid = base.Aid(AttrDict::APPDATA_VALUE);
    item.DeleteAttrs(keyAid);
    item.DeleteAttrs(valueAid);
    if (isSet.applicationData && attributes.applicationData.__isset.fullMap) {
        UINT index = 1;
        for (const auto& [key, value] : attributes.applicationData.fullMap) {
            if (!item.SetTextAttr(keyAid, Wide(key).GetString(), index) ||
                !item.SetTextAttr(valueAid, Wide(value).GetString(), index))
                return false;
            ++index;
        }
    }
    return true;
}

bool RetrieveNoteResources(CQBBase& base, UINT sourceItem, UINT targetNote, const std::set<CString>& hashes,
                           bool fetchBodies, UINT& retrievedCount)
{
    GUID noteGuid = GUID_NULL;
    if (!base.GetItemGuid(sourceItem, noteGuid) || noteGuid == GUID_NULL)
        return false;
    CNoteStoreClient client;
    CRefCountPtr<CNoteResourceRetrieverDelegate> delegate(
        new CNoteResourceRetrieverDelegate(base, fetchBodies, targetNote, noteGuid, hashes));
    CQBBaseNoteDatabase database(base);
    if (!client.ConnectDefault(&database, delegate.Get()))
        return false;
    retrievedCount = delegate->GetRetrievedCount();
    return true;
}

}  // namespace qbsync
