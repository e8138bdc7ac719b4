#include "qbclient/store/readers/ResourceLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

#include "qbclient/core/files/Paths.h"

namespace {

CString NoteUidText(UINT note)
{
    CString text;
    text.Format(u"uidNote=%u", note);
    return text;
}

// Some clients store WebP images as octet streams; their name tells.
void CorrectWebpMime(CResourceData& resource)
{
    if (resource.mime != u"application/octet-stream")
        return;
    const char16_t* extension = FindExtension(resource.fileName.GetString());
    if (extension != nullptr && CString(extension).CompareNoCase(u".webp") == 0)
        resource.mime = u"image/webp";
}

}  // namespace

void CResourceLoader::ReadResourceAttrRow(const CReaderQuery& q, CResourceData& resource, UINT options)
{
    resource.uid = q.UInt(0);
    resource.noteUid = q.UInt(1);
    resource.mime = q.Text(3);
    resource.dateCreated = q.Double(8);
    resource.dateUpdated = q.Double(9);
    resource.fileName = q.Text(17);
    resource.isAttachment = q.Bool(19);
    resource.hasSearchText = q.Bool(20);
    resource.size = q.Int(21);
    resource.hash = q.Text(22);
    if ((options & RESOURCE_LOAD_SHORT) == 0) {
        resource.original = q.UInt(2);
        resource.width = q.Int(4);
        resource.height = q.Int(5);
        resource.duration = q.Int(6);
        resource.sourceUrl = q.Text(7);
        resource.timestamp = q.Double(10);
        resource.latitude = q.Double(11);
        resource.longitude = q.Double(12);
        resource.altitude = q.Double(13);
        resource.cameraMake = q.Text(14);
        resource.cameraModel = q.Text(15);
        resource.recoType = q.Text(16);
        resource.partialSync = q.Bool(18);
    }
    resource.isDeleted = q.Int(23) == 1;
    CorrectWebpMime(resource);
    if ((options & RESOURCE_LOAD_DATA) != 0)
        m_base->GetResourceData(resource.uid, resource.data);
}

bool CResourceLoader::LoadResourceAttrRow(CResourceData& resource, UINT options)
{
    return LoadRecordByUid(
        *m_base, u"SELECT * FROM resource_attr WHERE uid = ?", resource.uid, resource,
        [&](const CReaderQuery& query, CResourceData& record) { ReadResourceAttrRow(query, record, options); });
}

bool CResourceLoader::LoadResourceAttrRowByHash(UINT note, const CString& hash, CResourceData& resource,
                                                UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM resource_attr WHERE note = ? and hash = ?");
    query.BindUInt(1, note, NoteUidText(note));
    CString what;
    what.Format(u"hash=%s", hash);
    query.BindText(2, hash, what);
    if (!query.Step())
        return false;
    ReadResourceAttrRow(query, resource, options);
    return true;
}

bool CResourceLoader::LoadResourceAttrRowOfNote(UINT note, UINT uid, CResourceData& resource, UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM resource_attr WHERE note = ? and uid = ?");
    query.BindUInt(1, note, NoteUidText(note));
    query.BindUInt(2, uid, UidText(uid));
    if (!query.Step())
        return false;
    ReadResourceAttrRow(query, resource, options);
    return true;
}

bool CResourceLoader::LoadResourceAttrRowsOfNote(UINT note, ResourceList& resources, UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM resource_attr WHERE note = ?");
    query.BindUInt(1, note, NoteUidText(note));
    while (query.Step()) {
        auto resource = std::make_unique<CResourceData>();
        ReadResourceAttrRow(query, *resource, options);
        resources.push_back(std::move(resource));
    }
    return !resources.empty();
}
