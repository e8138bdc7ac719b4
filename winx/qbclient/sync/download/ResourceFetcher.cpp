#include "qbclient/sync/download/ResourceFetcher.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/clients/TimedCall.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include <vector>

namespace qbsync {

using quillbox::orbis::Data;
using quillbox::orbis::Resource;

namespace {

constexpr TimedCallNames kNoteStoreNames{u"CNoteStoreClient", u"NoteStore"};
constexpr UINT kAltResourcesAfl = 0x50;
constexpr UINT kMiB = 1024 * 1024;

const BYTE* DigestOf(const Data& data)
{
    return data.__isset.bodyHash && data.bodyHash.size() == CMd5::kDigestSize
               ? reinterpret_cast<const BYTE*>(data.bodyHash.data())
               : nullptr;
}

// A part the service announced without its body.
bool Announced(bool isSet, const Data& data)
{
    return isSet && !data.__isset.body;
}

// Reads one answer, reporting a service failure under the method's name.
template <class Read>
void ReceiveReported(CNoteStoreClient& client, const char16_t* method, Read&& read)
{
    try {
        read(*client.GetClient());
    } catch (const apache::thrift::TException&) {
        ReportCaughtCallFailure(kNoteStoreNames, method, client.GetProtocol());
        throw;
    }
}

}  // namespace

void COrbisCall_recv_getNoteContent::Recv(CNoteStoreClient& client)
{
    SyncLogInfo(u"* retrieving note content for batched note {%S}", m_note.guid.c_str());
    ReceiveReported(client, u"getNoteContent", [&](quillbox::orbis::NoteStoreClient& thrift) {
        thrift.recv_getNoteContent(m_note.content);
        m_note.__isset.content = true;
    });
}

void COrbisCall_recv_getEnhancedNoteContent::Recv(CNoteStoreClient& client)
{
    SyncLogInfo(u"* retrieving note enhanced content for batched note {%S}", m_note.guid.c_str());
    ReceiveReported(client, u"getEnhancedNoteContent", [&](quillbox::orbis::NoteStoreClient& thrift) {
        quillbox::orbis::EnhancedNoteContent answer;
        thrift.recv_getEnhancedNoteContent(answer);
        m_note.__set_content(std::move(answer.content));
        m_note.__set_rteContent(std::move(answer.rteContent));
    });
}

void COrbisCall_recv_getResource::Recv(CNoteStoreClient& client)
{
    CString guidText;
    FormatGuidInto(ParseGuid(m_resource.guid), guidText);
    SyncLogInfo(u"* retrieving batched resource %s", guidText.GetString());
    // The reply is read into the resource: what was not asked for (the
    // attributes the chunk already carried) stays as it was.
    ReceiveReported(client, u"getResource",
                    [&](quillbox::orbis::NoteStoreClient& thrift) { thrift.recv_getResource(m_resource); });
}

void RunPendingOrbisCalls(COrbisCallList& calls, CNoteStoreClient& client)
{
    COrbisCallList pending;
    pending.swap(calls);
    for (const auto& call : pending)
        call->Recv(client);
}

CBatchSnapshot::CBatchSnapshot(CQBBase& base) : m_hold(&base.GetLock()), m_connection(&base), m_reads(m_connection)
{
    m_reads.Begin(u"BEGIN");
}

CBatchSnapshot::~CBatchSnapshot() = default;

CBatchedRequest::CBatchedRequest(CNoteStoreClient& client) : m_client(client)
{
    if (const auto& transport = m_client.GetTransport())
        transport->deferFlush_ = true;
}

CBatchedRequest::~CBatchedRequest()
{
    if (m_sent)
        return;
    try {
        Send();
    } catch (...) {
        // The batch already failed; its exception is the one that counts.
    }
}

void CBatchedRequest::Send()
{
    m_sent = true;
    const auto& transport = m_client.GetTransport();
    if (!transport)
        return;
    transport->deferFlush_ = false;
    transport->flush();
}

UINT CResourceFetcher::LocalUid(const std::string& guid) const
{
    const GUID id = ParseGuid(guid);
    UINT uid = 0;
    if (id == GUID_NULL || !m_base.GetItemUid(id, uid))
        return 0;
    return uid;
}

bool CResourceFetcher::NeedsData(UINT localUid, const Resource& resource) const
{
    if (!Announced(resource.__isset.data, resource.data))
        return false;
    const BYTE* digest = DigestOf(resource.data);
    if (localUid != 0 && digest && m_base.IsResourceDataAvailable(localUid) && m_base.IsResourceMd5(localUid, digest))
        return false;
    if (m_incompleteSync && SyncContext().m_incompleteSync.load())
        return WantsDataNow(localUid, resource);
    return true;
}

bool CResourceFetcher::NeedsRecognition(UINT localUid, const Resource& resource) const
{
    if (!Announced(resource.__isset.recognition, resource.recognition))
        return false;
    const BYTE* digest = DigestOf(resource.recognition);
    return !(localUid != 0 && digest && m_base.HasRecoData(localUid) && m_base.IsRecoDataMd5(localUid, digest));
}

bool CResourceFetcher::NeedsAlternateData(UINT localUid, const Resource& resource) const
{
    if (!Announced(resource.__isset.alternateData, resource.alternateData))
        return false;
    const BYTE* digest = DigestOf(resource.alternateData);
    if (localUid == 0 || !digest)
        return true;
    std::vector<UINT> alternates;
    m_base.GetLinks(localUid, m_base.Aid(AttrDict::ALT_RESOURCE), kAltResourcesAfl, alternates);
    for (const UINT alternate : alternates)
        if (m_base.IsResourceMd5(alternate, digest))
            return false;
    return true;
}

bool CResourceFetcher::WantsDataNow(UINT localUid, const Resource& resource) const
{
    // The notebook is resolved once, from the first resource that needs it,
    // unless the caller names one per note.
    UINT& notebook = m_notebook;
    if (notebook == 0) {
        const UINT note = localUid != 0 ? m_base.GetResourceNote(localUid) : LocalUid(resource.noteGuid);
        notebook = note != 0 ? m_base.GetNoteNotebook(note) : 0;
        if (notebook == 0)
            return false;
    }
    const DWORD flags = CMimeTypeHelper::GetMimeTypeFlags(CString(std::string_view(resource.mime)).GetString());
    if ((flags & (MIMETYPE_FLAG_IMAGE | MIMETYPE_FLAG_INK)) != 0)
        return true;
    const UINT size = resource.data.size > 0 ? static_cast<UINT>(resource.data.size) : 0;
    if (size >= kLargePdfBytes && (flags & MIMETYPE_FLAG_PDF) != 0)
        return true;
    if (!m_base.GetBool(notebook, m_base.Aid(AttrDict::NOTEBOOK_FULLSYNC)))
        return false;
    const int32_t limit = SyncContext().m_autoDownloadLimitMB.load();
    return limit <= 0 || static_cast<ULONGLONG>(size) < static_cast<ULONGLONG>(limit) * kMiB;
}

UINT CResourceFetcher::QueueGetResource(Resource& resource, COrbisCallList& calls)
{
    const UINT local = LocalUid(resource.guid);
    const bool withAttributes = !resource.__isset.attributes;
    const bool withData = NeedsData(local, resource);
    const bool withRecognition = NeedsRecognition(local, resource);
    const bool withAlternateData = NeedsAlternateData(local, resource);
    if (!withAttributes && !withData && !withRecognition && !withAlternateData)
        return 0;
    const auto sizeOf = [](bool wanted, const Data& data) {
        return wanted && data.size > 0 ? static_cast<UINT>(data.size) : 0u;
    };
    const UINT estimate = sizeOf(withData, resource.data) + sizeOf(withRecognition, resource.recognition) +
                          sizeOf(withAlternateData, resource.alternateData);
    SyncLogInfo(u"Retrieving resource, total size=%u", estimate);
    SyncLogInfo(u"* guid={%S}", resource.guid.c_str());
    SyncLogInfo(u"* note={%S}", resource.noteGuid.c_str());
    if (withData)
        SyncLogInfo(u"* resource data, size=%u", sizeOf(true, resource.data));
    if (withRecognition)
        SyncLogInfo(u"* resource recognition data, size=%u", sizeOf(true, resource.recognition));
    if (withAlternateData)
        SyncLogInfo(u"* resource alternate data, size=%u", sizeOf(true, resource.alternateData));
    m_client.GetClient()->send_getResource(m_client.GetAuthToken(), resource.guid, withData, withRecognition,
                                           withAttributes, withAlternateData);
    calls.push_back(std::make_unique<COrbisCall_recv_getResource>(resource));
    return estimate;
}

}  // namespace qbsync
