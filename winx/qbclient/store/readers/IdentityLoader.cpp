#include "qbclient/store/readers/IdentityLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/UidVector.h"

namespace {

CString ContactIdText(const CString& contactId)
{
    CString text;
    text.Format(u"id=%s", contactId);
    return text;
}

CString IdText(LONGLONG id)
{
    CString text;
    text.Format(u"id=%I64u", static_cast<ULONGLONG>(id));
    return text;
}

}  // namespace

void CIdentityLoader::ReadRow(const CReaderQuery& q, IdentityInfo& identity)
{
    identity.uid = q.UInt(0);
    identity.id = q.Int64(1);
    identity.contactName = q.Text(2);
    identity.contactId = q.Text(3);
    identity.contactType = q.Int(4);
    identity.contactPhotoUrl = q.Text(5);
    identity.contactPhotoLastUpdated = q.Double(6);
    identity.userId = q.Int(7);
    identity.deactivated = q.Bool(8);
    identity.sameBusiness = q.Bool(9);
    identity.blocked = q.Bool(10);
}

template <class Collection>
bool CIdentityLoader::ReadRows(CReaderQuery& query, Collection& identities)
{
    while (query.Step()) {
        auto identity = std::make_unique<IdentityInfo>();
        ReadRow(query, *identity);
        InsertRecord(identities, std::move(identity));
    }
    return !identities.empty();
}

bool CIdentityLoader::LoadIdentity(UINT uid, IdentityInfo& identity, UINT)
{
    return LoadRecordByUid(*m_base, u"SELECT * FROM identity_attr WHERE uid = ?", uid, identity, &ReadRow);
}

bool CIdentityLoader::LoadIdentities(IdentityList& identities, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr");
    return ReadRows(query, identities);
}

bool CIdentityLoader::LoadBlockedIdentities(IdentitySet& identities, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr WHERE blocked > 0");
    return ReadRows(query, identities);
}

bool CIdentityLoader::LoadIdentitiesByUids(const CUidVector& uids, IdentitySet& identities, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr WHERE UIDIN(uid, ?)");
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    return ReadRows(query, identities);
}

bool CIdentityLoader::LoadIdentitiesByContactId(const CString& contactId, IdentitySet& identities, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr WHERE contact_id = ?");
    query.BindText(1, contactId, ContactIdText(contactId));
    return ReadRows(query, identities);
}

bool CIdentityLoader::LoadIdentitiesByContactId(const CString& contactId, int contactType, IdentitySet& identities,
                                                UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr WHERE contact_id = ? AND contact_type = ?");
    query.BindText(1, contactId, ContactIdText(contactId));
    CString what;
    what.Format(u"type=%u", static_cast<UINT>(contactType));
    query.BindInt(2, contactType, what);
    return ReadRows(query, identities);
}

bool CIdentityLoader::LoadIdentitiesById(LONGLONG id, IdentitySet& identities, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr WHERE id = ?");
    query.BindInt64(1, id, IdText(id));
    return ReadRows(query, identities);
}

bool CIdentityLoader::LoadIdentitiesByUserId(int userId, IdentitySet& identities, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM identity_attr WHERE user_id = ?");
    query.BindInt(1, userId, IdText(userId));
    return ReadRows(query, identities);
}
