#include "qbclient/store/readers/MaterialLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

#include <algorithm>

namespace MaterialLibrary {

namespace {

CString StatusText(UINT status)
{
    CString text;
    text.Format(u"status=%d", static_cast<int>(status));
    return text;
}

}  // namespace

CString MakeContainsLikePattern(const CString& term)
{
    CString escaped = term;
    escaped.Replace(u"\\", u"\\\\");
    escaped.Replace(u"[", u"\\[");
    escaped.Replace(u"%", u"\\%");
    escaped.Replace(u"_", u"\\_");
    CString pattern = u"%";
    pattern += escaped;
    pattern += u"%";
    return pattern;
}

void CMaterialLoader::ReadMaterialRow(const CReaderQuery& q, MaterialInfo& material, UINT options) const
{
    material.uid = q.UInt(0);
    material.extension = q.Text(3);
    material.mime = q.Text(2);
    material.name = q.Text(1);
    material.resourceHash = q.Text(8);
    material.thumbnailHash = q.Text(11);
    material.clientUpdateTime = q.Double(6);
    material.dateCreated = q.Double(4);
    material.updateTime = q.Double(5);
    material.resourceId = q.Int(7);
    material.thumbnailId = q.Int(10);
    material.duration = q.Int(13);
    material.size = q.Int(9);
    material.status = q.Int(14);
    material.thumbnailSize = q.Int(12);
    if ((options & MATERIAL_LOAD_GUID) != 0)
        m_base->GetItemGuid(material.uid, material.guid);
}

void CMaterialLoader::ReadMaterialRows(CReaderQuery& query, MaterialList& materials, UINT options,
                                       bool keepUidZero) const
{
    while (query.Step()) {
        auto material = std::make_shared<MaterialInfo>();
        ReadMaterialRow(query, *material, options);
        if (material->uid != 0 || keepUidZero)
            materials.push_back(std::move(material));
    }
}

bool CMaterialLoader::LoadMaterial(UINT uid, MaterialInfo& material, UINT options)
{
    return LoadRecordByUid(
        *m_base, u"SELECT * FROM material_attr WHERE uid = ?", uid, material,
        [&](const CReaderQuery& query, MaterialInfo& record) { ReadMaterialRow(query, record, options); });
}

bool CMaterialLoader::LoadMaterialShared(UINT uid, MaterialPtr& material, UINT options)
{
    material = std::make_shared<MaterialInfo>();
    return LoadMaterial(uid, *material, options);
}

bool CMaterialLoader::LoadAllMaterials(MaterialList& materials, UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM material_attr WHERE ((status & ?) == 0) ");
    query.BindUInt(1, MATERIAL_STATUS_MARKED, StatusText(MATERIAL_STATUS_MARKED));
    ReadMaterialRows(query, materials, options);
    return !materials.empty();
}

bool CMaterialLoader::LoadMaterialsWithStatus(MaterialList& materials, UINT statusMask, UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM material_attr WHERE ((status & ?) != 0)");
    query.BindUInt(1, statusMask, StatusText(statusMask));
    ReadMaterialRows(query, materials, options);
    return !materials.empty();
}

bool CMaterialLoader::LoadMaterialsByUids(const std::vector<UINT>& uids, MaterialList& materials, UINT options)
{
    if (uids.empty())
        return false;
    std::vector<UINT> sorted = uids;
    std::sort(sorted.begin(), sorted.end());
    CReaderQuery query(*m_base, u"SELECT * FROM material_attr WHERE UIDIN(uid, ?) ");
    query.BindUids(1, sorted, UidCountText(sorted.size()));
    materials.reserve(std::max(materials.capacity(), uids.size()));
    ReadMaterialRows(query, materials, options);
    return !materials.empty();
}

bool CMaterialLoader::LoadMarkedMaterialUids(std::vector<UINT>& uids, UINT maxCount)
{
    uids.clear();
    CReaderQuery query(*m_base, u"SELECT * FROM material_attr where ((status & ?) != 0) limit ?");
    query.BindUInt(1, MATERIAL_STATUS_MARKED, StatusText(MATERIAL_STATUS_MARKED));
    CString what;
    what.Format(u"count=%d", static_cast<int>(maxCount));
    query.BindUInt(2, maxCount, what);
    while (query.Step())
        uids.push_back(query.UInt(0));
    return !uids.empty();
}

bool CMaterialLoader::SearchMaterialsByName(const CString& term, MaterialList& materials, UINT options)
{
    // The term is bound, never written into the statement: any text is safe
    // and one statement serves every search.
    CReaderQuery query(*m_base,
                       u"SELECT * FROM material_attr WHERE ((status & ?) == 0) AND name LIKE ? ESCAPE '\\' ");
    constexpr UINT kExcluded = MATERIAL_STATUS_MARKED | MATERIAL_STATUS_HIDDEN_FROM_SEARCH;
    CString what;
    what.Format(u"status= %u", kExcluded);
    query.BindUInt(1, kExcluded, what);
    CString pattern = MakeContainsLikePattern(term);
    CString patternWhat;
    patternWhat.Format(u"name=%s", term);
    query.BindText(2, pattern, patternWhat);
    ReadMaterialRows(query, materials, options, true);
    return !materials.empty();
}

}  // namespace MaterialLibrary
