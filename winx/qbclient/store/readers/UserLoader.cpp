#include "qbclient/store/readers/UserLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/values/UidVector.h"

void CUserLoader::ReadUserRow(const CReaderQuery& q, UserInfo& user, UINT options) const
{
    user.uid = q.UInt(0);
    user.id = q.UInt(1);
    user.name = q.Text(2);
    user.email = q.Text(3);
    user.fullName = q.Text(4);
    user.businessTitle = q.Text(5);
    user.isBusiness = q.Bool(10);
    user.businessStatus = q.Int(11);
    if ((options & USER_LOAD_SHORT) != 0)
        return;
    user.shardId = q.Text(6);
    user.dateCreated = q.Double(7);
    user.dateUpdated = q.Double(8);
    user.notebooksCount = q.Int(9);
    user.imageUpdated = q.Double(12);
    if ((options & USER_LOAD_PHOTO) != 0)
        m_base->GetAttrData(user.uid, m_base->Aid(AttrDict::USER_IMAGEDATA), TypedAttrAfl(0, atBlob), user.photo);
}

void CUserLoader::FillUserList(CReaderQuery& query, UserList& users, UINT options) const
{
    while (query.Step()) {
        auto user = std::make_unique<UserInfo>();
        ReadUserRow(query, *user, options);
        users.push_back(std::move(user));
    }
}

void CUserLoader::FillUserSet(CReaderQuery& query, UserSet& users, UINT options) const
{
    while (query.Step()) {
        auto user = std::make_unique<UserInfo>();
        ReadUserRow(query, *user, options);
        InsertRecord(users, std::move(user));
    }
}

void CUserLoader::BindOwnId(CReaderQuery& query, int index) const
{
    const UINT own = m_base->GetAccountUserId();
    CString what;
    what.Format(u"id=%u", own);
    query.BindUInt(index, own, what);
}

bool CUserLoader::LoadUserByUid(UINT uid, UserInfo& user, UINT options)
{
    return LoadRecordByUid(*m_base, u"SELECT * FROM user_attr WHERE uid = ?", uid, user,
                           [&](const CReaderQuery& query, UserInfo& record) { ReadUserRow(query, record, options); });
}

bool CUserLoader::LoadUserById(UINT id, UserInfo& user, UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM user_attr WHERE id = ?");
    user.Reset(0);
    CString what;
    what.Format(u"userId=%u", id);
    query.BindUInt(1, id, what);
    if (!query.Step())
        return false;
    ReadUserRow(query, user, options);
    return true;
}

bool CUserLoader::LoadUsersByEmail(const CString& email, UserList& users, UINT options)
{
    CReaderQuery query(*m_base, u"SELECT * FROM user_attr WHERE email = ?");
    CString what;
    what.Format(u"email=%s", email);
    query.BindText(1, email, what);
    FillUserList(query, users, options);
    return !users.empty();
}

bool CUserLoader::LoadUsersByIds(const std::vector<UINT>& ids, UserList& users, UINT options)
{
    if (ids.empty())
        return false;
    CString sql = u"SELECT * FROM user_attr WHERE id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i)
        sql += i == 0 ? u"?" : u", ?";
    sql += u")";
    CReaderQuery query(*m_base, sql);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        CString what;
        what.Format(u"id IN (... %u ...)", ids[i]);
        query.BindUInt(static_cast<int>(i) + 1, ids[i], what);
    }
    FillUserList(query, users, options);
    return !users.empty();
}

bool CUserLoader::LoadUsersByUids(const CUidVector& uids, const char16_t* orderColumn, UserList& users,
                                  UINT options)
{
    if (uids.IsEmpty())
        return false;
    CString sql = u"SELECT * FROM user_attr WHERE UIDIN(uid, ?) ORDER BY ";
    sql += orderColumn;
    CReaderQuery query(*m_base, sql);
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    FillUserList(query, users, options);
    return !users.empty();
}

bool CUserLoader::LoadUsersByUidsOrderedByUid(const CUidVector& uids, UserList& users, UINT options)
{
    return LoadUsersByUids(uids, u"uid", users, options);
}

bool CUserLoader::LoadUsersByUidsOrderedByName(const CUidVector& uids, UserList& users, UINT options)
{
    return LoadUsersByUids(uids, u"name", users, options);
}

bool CUserLoader::LoadBusinessUsers(UserSet& users, bool excludeSelf, UINT options)
{
    CString sql = u"SELECT * FROM user_attr WHERE is_business = 1 ";
    if (excludeSelf)
        sql += u"AND id != ? ";
    sql += u"GROUP BY id";
    CReaderQuery query(*m_base, sql);
    if (excludeSelf)
        BindOwnId(query, 1);
    FillUserSet(query, users, options);
    return !users.empty();
}

bool CUserLoader::LoadUsers(UserSet& users, bool excludeSelf, UINT options)
{
    CString sql = u"SELECT * FROM user_attr AS t1 INNER JOIN ";
    sql += excludeSelf ? u"(SELECT id, max(is_business) AS isBiz FROM user_attr WHERE id != ? GROUP BY id) AS t2 "
                       : u"(SELECT id, max(is_business) AS isBiz FROM user_attr GROUP BY id) AS t2 ";
    sql += u"ON t2.id = t1.id AND (t2.isBiz IS NULL OR t2.isBiz = t1.is_business)";
    CReaderQuery query(*m_base, sql);
    if (excludeSelf)
        BindOwnId(query, 1);
    const int isBizColumn = sqlite3_column_count(query.GetStatement()) - 1;
    while (query.Step()) {
        auto user = std::make_unique<UserInfo>();
        ReadUserRow(query, *user, options);
        user->isBusiness = query.Bool(isBizColumn);
        user->businessStatus = 0;
        InsertRecord(users, std::move(user));
    }
    return !users.empty();
}
