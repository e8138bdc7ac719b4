#include "qbclient/store/readers/MessagingLoader.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

namespace {

CString IdText(const CString& id)
{
    CString text;
    text.Format(u"id=%s", id);
    return text;
}

struct SourceName {
    const char16_t* name;
    int type;
};

constexpr SourceName kSources[] = {
    {u"Google", 4}, {u"Email", 4}, {u"Outlook", 4}, {u"SMS", 2},
    {u"Facebook", 3}, {u"Twitter", 5}, {u"LinkedIn", 6},
};

}  // namespace

int ContactTypeFromSource(const CString& source)
{
    for (const SourceName& entry : kSources) {
        if (source == entry.name)
            return entry.type;
    }
    return 0;
}

CString SourceFromContactType(int type)
{
    switch (type) {
    case 2:
        return u"SMS";
    case 3:
        return u"Facebook";
    case 4:
        return u"Email";
    case 5:
        return u"Twitter";
    case 6:
        return u"LinkedIn";
    default:
        return CString();
    }
}

void CMessagingLoader::ReadExtUsers(CReaderQuery& q, ExtUserList& extUsers, UINT flags) const
{
    while (q.Step()) {
        auto extUser = std::make_unique<ExtUserInfo>(q.UInt(0));
        extUser->name = q.Text(1);
        extUser->id = q.Text(2);
        extUser->comment = q.Text(3);
        extUser->source = q.Text(4);
        if ((flags & EXTUSER_LOAD_NO_SOURCE_DATA) == 0) {
            extUser->sourceData = q.Text(5);
            if ((flags & EXTUSER_LOAD_IMAGE) != 0)
                m_base->GetAttrData(extUser->uid, m_base->Aid(AttrDict::EXTUSER_IMAGEDATA), TypedAttrAfl(0, atBlob),
                                    extUser->imageData);
        }
        extUsers.push_back(std::move(extUser));
    }
}

bool CMessagingLoader::GetExtUsersById(const CString& id, ExtUserList& extUsers, UINT flags)
{
    CReaderQuery query(*m_base, u"SELECT * FROM extUser_attr WHERE id = ?");
    query.BindText(1, id, IdText(id));
    ReadExtUsers(query, extUsers, flags);
    return !extUsers.empty();
}

bool CMessagingLoader::GetExtUsersByIdOrComment(const CString& text, ExtUserList& extUsers, UINT flags)
{
    CReaderQuery query(*m_base, u"SELECT * FROM extUser_attr WHERE id = ? OR comment = ?");
    query.BindText(1, text, IdText(text));
    CString what;
    what.Format(u"source=%s", text);
    query.BindText(2, text, what);
    ReadExtUsers(query, extUsers, flags);
    return !extUsers.empty();
}

bool CMessagingLoader::GetContactsByIdAndType(const CString& id, int type, ContactList& contacts)
{
    CReaderQuery query(*m_base, u"SELECT * FROM contact_attr WHERE id = ? AND type = ?");
    query.BindText(1, id, IdText(id));
    CString what;
    what.Format(u"type=%u", static_cast<UINT>(type));
    query.BindInt(2, type, what);
    while (query.Step()) {
        auto contact = std::make_unique<ContactInfo>(query.UInt(0));
        contact->name = query.Text(1);
        contact->id = query.Text(2);
        contact->type = query.Int(3);
        contact->photoUrl = query.Text(4);
        contact->photoLastUpdated = query.Double(5);
        contacts.push_back(std::move(contact));
    }
    return !contacts.empty();
}
