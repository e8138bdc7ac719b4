#include "qbclient/store/readers/NotebookLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/encoding/GuidText.h"

#include <string>

namespace {

constexpr const char16_t* kBusinessSql = u"SELECT * FROM notebook_attr WHERE is_linked == 1 AND business_id == ?";

CString FormatSql(const char16_t* format, const CString& condition)
{
    CString sql;
    sql.Format(format, condition);
    return sql;
}

CString BusinessIdText(UINT businessId)
{
    CString text;
    text.Format(u"business_id=%u", businessId);
    return text;
}

}  // namespace

CString CNotebookLoader::BuildWhereClause(UINT options, bool opens)
{
    const char16_t* joining = opens ? u" WHERE" : u" AND";
    CString condition;
    if ((options & NOTEBOOK_LOAD_ACCESSIBLE) != 0)
        condition.Format(u"%s is_accessible = 1", joining);
    else if ((options & NOTEBOOK_LOAD_ANY_ACCESS) == 0)
        condition.Format(u"%s is_accessible IS NULL", joining);
    // Both conditions hold together: a list of accessible notebooks that
    // are not fully synced is what the cache-cleaning dialog asks for.
    if ((options & NOTEBOOK_LOAD_NOT_FULL_SYNC) != 0)
        condition.AppendFormat(u"%s (full_sync IS NULL OR full_sync = 0)", condition.IsEmpty() ? joining : u" AND");
    return condition;
}

void CNotebookLoader::ReadRow(const CReaderQuery& q, NotebookInfo& notebook, UINT options) const
{
    notebook.uid = q.UInt(0);
    notebook.name = q.Text(1);
    notebook.stack = q.Text(2);
    notebook.restrictions = q.Int(3);
    notebook.canMoveToContainerStatus = q.Int(4);
    notebook.flags = q.Int(5);
    notebook.dateCreated = q.Double(6);
    notebook.dateUpdated = q.Double(7);
    notebook.dateLastChosen = q.Double(8);
    notebook.itemColor = q.IsNull(9) ? -1 : q.Int(9);
    notebook.itemStyle = q.Int(10);
    notebook.noteCount = q.UInt(11);
    notebook.isLocal = q.Bool(12);
    notebook.isLinked = q.Bool(13);
    notebook.isOffline = q.Bool(14);
    notebook.isAccessible = q.Bool(15);
    notebook.businessId = q.Int(16);
    const CString guidText = q.Text(17);
    GUID guid{};
    notebook.sharedNotebookGuid = StringToGuid(guidText.GetString(), guid) != 0 ? guid : GUID{};
    notebook.businessNotebookOwner = q.Text(18);
    notebook.linkedNotebookUsername = q.Text(19);
    notebook.linkedNotebookUserId = q.Int(20);
    notebook.fullSync = q.Bool(29);
    notebook.teamShared = q.Bool(30);
    if (m_base->GetNotebookGroupspace(notebook.uid, false) != 0)
        notebook.flags &= ~2;
    if ((options & NOTEBOOK_LOAD_WORKSPACE) != 0) {
        notebook.workspaceName = q.Text(21);
        notebook.workspaceUid = q.UInt(22);
        notebook.isWorkspaceBacking = q.Bool(23);
        notebook.inWorkspace = q.Bool(24);
    }
    if ((options & NOTEBOOK_LOAD_GROUPSPACE) != 0) {
        notebook.groupspaceName = q.Text(25);
        notebook.groupspaceUid = q.UInt(26);
        notebook.isGroupspaceBacking = q.Bool(27);
        notebook.inGroupspace = q.Bool(28);
    }
}

void CNotebookLoader::ReadRows(CReaderQuery& query, NotebookMap& notebooks, UINT options) const
{
    while (query.Step()) {
        auto notebook = std::make_shared<NotebookInfo>();
        ReadRow(query, *notebook, options);
        if (notebook->uid != 0)
            notebooks[notebook->uid] = std::move(notebook);
    }
}

void CNotebookLoader::ReadRows(CReaderQuery& query, NotebookVector& notebooks, UINT options) const
{
    while (query.Step()) {
        auto notebook = std::make_shared<NotebookInfo>();
        ReadRow(query, *notebook, options);
        if (notebook->uid != 0)
            notebooks.push_back(std::move(notebook));
    }
}

bool CNotebookLoader::LoadNotebook(UINT uid, NotebookInfo& notebook, UINT options)
{
    return LoadRecordByUid(*m_base, u"SELECT * FROM notebook_attr WHERE uid = ?", uid, notebook,
                           [&](const CReaderQuery& query, NotebookInfo& record) { ReadRow(query, record, options); });
}

bool CNotebookLoader::LoadNotebooks(NotebookMap& notebooks, UINT options)
{
    CReaderQuery query(*m_base, FormatSql(u"SELECT * FROM notebook_attr %s", BuildWhereClause(options, true)));
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

bool CNotebookLoader::LoadNotebooksByUids(const CUidVector& uids, NotebookVector& notebooks, UINT options)
{
    if (uids.IsEmpty())
        return false;
    CReaderQuery query(*m_base, FormatSql(u"SELECT * FROM notebook_attr WHERE UIDIN(uid, ?) %s",
                                          BuildWhereClause(options, false)));
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    notebooks.reserve(notebooks.size() + uids.GetCount());
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

bool CNotebookLoader::LoadLinkedNotebooks(NotebookMap& notebooks, UINT options)
{
    CReaderQuery query(*m_base, FormatSql(u"SELECT * FROM notebook_attr WHERE is_linked == 1 %s ",
                                          BuildWhereClause(options, false)));
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

bool CNotebookLoader::LoadLinkedNotebooks(NotebookVector& notebooks, UINT options)
{
    CReaderQuery query(*m_base, FormatSql(u"SELECT * FROM notebook_attr WHERE is_linked == 1 %s",
                                          BuildWhereClause(options, false)));
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

bool CNotebookLoader::LoadLinkedNotebooksByUids(const CUidVector& uids, NotebookMap& notebooks, UINT options)
{
    CReaderQuery query(*m_base, FormatSql(u"SELECT * FROM notebook_attr WHERE is_linked == 1 and UIDIN(uid, ?) %s",
                                          BuildWhereClause(options, false)));
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

bool CNotebookLoader::LoadLinkedNotebooksByUids(const CUidVector& uids, NotebookVector& notebooks, UINT options)
{
    CReaderQuery query(*m_base, FormatSql(u"SELECT * FROM notebook_attr WHERE is_linked == 1 and UIDIN(uid, ?) %s",
                                          BuildWhereClause(options, false)));
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    notebooks.reserve(notebooks.size() + uids.GetCount());
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

template <class Collection>
bool CNotebookLoader::LoadAllBusinessNotebooks(Collection& notebooks, UINT options)
{
    CSharedLockGuard hold(m_base->GetLock());
    const UINT businessId = m_base->GetBusinessId();
    if (businessId == 0)
        return false;
    CReaderQuery query(*m_base, kBusinessSql);
    query.BindUInt(1, businessId, BusinessIdText(businessId));
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}

bool CNotebookLoader::LoadBusinessNotebooks(NotebookMap& notebooks, UINT options)
{
    return LoadAllBusinessNotebooks(notebooks, options);
}

bool CNotebookLoader::LoadBusinessNotebooks(NotebookVector& notebooks, UINT options)
{
    return LoadAllBusinessNotebooks(notebooks, options);
}

bool CNotebookLoader::LoadBusinessNotebooksByGuids(const std::vector<GUID>& guids, NotebookVector& notebooks,
                                                   UINT options)
{
    CSharedLockGuard hold(m_base->GetLock());
    const UINT businessId = m_base->GetBusinessId();
    if (businessId == 0 || guids.empty())
        return false;
    CString sql = u"SELECT * FROM notebook_attr WHERE is_linked == 1 AND business_id == ? AND shared_notebook_guid IN (";
    for (std::size_t i = 0; i < guids.size(); ++i)
        sql += i == 0 ? u"?" : u", ?";
    sql.AppendFormat(u") %s", BuildWhereClause(options, false));
    CReaderQuery query(*m_base, sql);
    query.BindUInt(1, businessId, BusinessIdText(businessId));
    for (std::size_t i = 0; i < guids.size(); ++i) {
        CString text;
        FormatGuidInto(guids[i], text, true);
        std::string narrow;
        FormatGuidAnsi(guids[i], narrow, true);
        CString what;
        what.Format(u"shared_notebook_guid IN (... %S ...)", narrow.c_str());
        query.BindText(static_cast<int>(i) + 2, text, what);
    }
    ReadRows(query, notebooks, options);
    return !notebooks.empty();
}
