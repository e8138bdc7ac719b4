#include "qbclient/store/readers/ContactResolver.h"
#include "qbclient/store/readers/MessagingLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace readertest;

namespace {

class ContactResolverTest : public CReaderTest {
protected:
    UINT CreateUser(UINT serviceId, const char16_t* fullName, const char16_t* email)
    {
        return Create([&](CTran& t) { return m_base.CreateUserItem(t, u"user", nullptr); },
                      [&](CTran&, CItem& user) {
                          ASSERT_TRUE(SetItemUIntAttr(&user, Aid(AttrDict::USER_ID), serviceId));
                          ASSERT_TRUE(SetItemTextAttr(&user, Aid(AttrDict::USER_FULLNAME), fullName));
                          ASSERT_TRUE(SetItemTextAttr(&user, Aid(AttrDict::USER_EMAIL), email));
                      });
    }
    // A contact item (its contact_attr row follows the commit).
    UINT CreateContact(const char16_t* id, int type)
    {
        return Create([&](CTran& t) { return m_base.CreateContactItem(t, u"contact", nullptr); },
                      [&](CTran&, CItem& contact) {
                          ASSERT_TRUE(SetItemTextAttr(&contact, Aid(AttrDict::CONTACT_ID), id));
                          ASSERT_TRUE(SetItemUIntAttr(&contact, Aid(AttrDict::CONTACT_TYPE), type));
                      });
    }
    std::vector<UINT> Members(AttrDict list)
    {
        std::vector<UINT> uids;
        m_base.GetForwardLinks(uids, Aid(list), Aid(list));
        return uids;
    }
    std::string Text(UINT uid, AttrDict attr) { return Utf8(m_base.GetText(uid, Aid(attr))); }
    UINT ContactOf(const char16_t* id)
    {
        for (UINT contact : Members(AttrDict::CONTACTS)) {
            if (Text(contact, AttrDict::CONTACT_ID) == Utf8(id))
                return contact;
        }
        return 0;
    }
    UINT ContactUser(UINT contact) { return m_base.GetFirstLink(contact, Aid(AttrDict::CONTACT_USER), 0x90); }

    CContactResolver m_resolver{&m_base};
};

TEST_F(ContactResolverTest, AnExistingContactOfTheAddressIsReturned)
{
    const UINT contact = CreateContact(u"ann@example.com", 4);
    EXPECT_EQ(m_resolver.ResolveRecipient(u"ann@example.com", 4), contact);
    EXPECT_EQ(LastSql("contact_attr"), "SELECT * FROM contact_attr WHERE id = ? AND type = ?");
    EXPECT_EQ(Members(AttrDict::CONTACTS), std::vector<UINT>{contact});
    EXPECT_TRUE(Members(AttrDict::EXTUSERS).empty());
}

TEST_F(ContactResolverTest, AKnownUserIsFoundThroughTheContactOfItsServiceId)
{
    CreateUser(4711, u"Ann Lee", u"ann@example.com");
    const UINT contact = CreateContact(u"4711", 1);
    EXPECT_EQ(m_resolver.ResolveRecipient(u"ann@example.com", 4), contact);
    EXPECT_EQ(Members(AttrDict::CONTACTS).size(), 1u);
}

TEST_F(ContactResolverTest, AKnownUserWithoutContactGetsOne)
{
    const UINT user = CreateUser(4711, u"Ann Lee", u"ann@example.com");
    const UINT contact = m_resolver.ResolveRecipient(u"ann@example.com", 4);
    ASSERT_NE(contact, 0u);
    EXPECT_EQ(Members(AttrDict::CONTACTS), std::vector<UINT>{contact});
    EXPECT_EQ(Text(contact, AttrDict::CONTACT_ID), "4711");
    EXPECT_EQ(m_base.GetUInt(contact, Aid(AttrDict::CONTACT_TYPE)), 1u);
    EXPECT_EQ(Utf8(m_base.GetItemLabel(contact)), "Ann Lee");
    EXPECT_EQ(ContactUser(contact), user);
}

TEST_F(ContactResolverTest, AnUnknownAddressBecomesAnExternalUserAndItsContact)
{
    struct Case {
        int type;
        const char* source;
        UINT contactType;
    };
    const Case cases[] = {{4, "Email", 4}, {7, "", 0}};
    for (const Case& c : cases) {
        const CString address = c.type == 4 ? u"new@example.com" : u"+49 30 1234";
        const UINT contact = m_resolver.ResolveRecipient(address, c.type);
        ASSERT_NE(contact, 0u) << c.type;
        const UINT extUser = ContactUser(contact);
        ASSERT_NE(extUser, 0u);
        EXPECT_TRUE(m_base.IsInList(extUser, Aid(AttrDict::EXTUSERS)));
        EXPECT_EQ(Text(extUser, AttrDict::EXTUSER_ID), Utf8(address));
        EXPECT_EQ(Text(extUser, AttrDict::EXTUSER_COMMENT), Utf8(address));
        EXPECT_EQ(Text(extUser, AttrDict::EXTUSER_SOURCE), c.source);
        EXPECT_EQ(Text(contact, AttrDict::CONTACT_ID), Utf8(address));
        EXPECT_EQ(m_base.GetUInt(contact, Aid(AttrDict::CONTACT_TYPE)), c.contactType);
        // Both were committed: their table rows are in the file.
        EXPECT_EQ(Column("contact_attr", "id", contact), "'" + Utf8(address) + "'");
        EXPECT_EQ(Column("extUser_attr", "comment", extUser), "'" + Utf8(address) + "'");
    }
    // An e-mail address resolved again is found through its contact's row.
    EXPECT_EQ(m_resolver.ResolveRecipient(u"new@example.com", 4), ContactOf(u"new@example.com"));
    EXPECT_EQ(Members(AttrDict::CONTACTS).size(), 2u);
}

TEST_F(ContactResolverTest, OnlyEmailAndType7AreResolved)
{
    EXPECT_EQ(m_resolver.ResolveRecipient(u"4711", 1), 0u);
    EXPECT_EQ(m_resolver.ResolveRecipient(u"", 4), 0u);
    CTran tran(&m_base);
    EXPECT_EQ(m_resolver.ResolveRecipientInTran(tran, u"x@example.com", 7), 0u);
    EXPECT_TRUE(Members(AttrDict::CONTACTS).empty());
    EXPECT_TRUE(Members(AttrDict::EXTUSERS).empty());
}

TEST_F(ContactResolverTest, InTheTransactionItemsAreFoundWithoutRegardToCase)
{
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    const UINT extUser = m_resolver.CreateExtUserInTran(tran, u"Émile@Example.com", 4);
    ASSERT_NE(extUser, 0u);
    std::vector<UINT> found;
    EXPECT_TRUE(m_resolver.FindExtUsersInTran(tran, u"émile@example.COM", found));
    EXPECT_EQ(found, std::vector<UINT>{extUser});

    const UINT contact = m_resolver.ResolveRecipientInTran(tran, u"ÉMILE@example.com", 4);
    ASSERT_NE(contact, 0u);
    EXPECT_EQ(m_resolver.ResolveRecipientInTran(tran, u"émile@example.com", 4), contact);
    // Nothing is stored before the caller commits.
    EXPECT_TRUE(Members(AttrDict::CONTACTS).empty());
    ASSERT_TRUE(tran.Commit());
    EXPECT_EQ(Members(AttrDict::CONTACTS), std::vector<UINT>{contact});
}

TEST_F(ContactResolverTest, GetContactForUserCreatesOnceAndThenFinds)
{
    const UINT user = CreateUser(4711, u"Ann Lee", u"ann@example.com");
    const UINT contact = m_resolver.GetContactForUser(user);
    ASSERT_NE(contact, 0u);
    EXPECT_EQ(m_resolver.GetContactForUser(user), contact);
    EXPECT_EQ(Members(AttrDict::CONTACTS).size(), 1u);
    EXPECT_EQ(m_resolver.GetContactForUser(0), 0u);
}

TEST_F(ContactResolverTest, TableSearchesOfExternalUsers)
{
    Exec("INSERT INTO extUser_attr (uid, id, comment, source) VALUES (501, 'ann', 'ann@example.com', 'Email'), "
         "(502, 'ann@example.com', NULL, 'SMS')");
    std::vector<UINT> byId;
    EXPECT_TRUE(m_resolver.FindExtUsers(u"ann", byId));
    EXPECT_EQ(LastSql("extUser_attr"), "SELECT * FROM extUser_attr WHERE id = ?");
    EXPECT_EQ(byId, std::vector<UINT>{501});
    std::vector<UINT> byIdOrComment;
    EXPECT_TRUE(m_resolver.FindExtUsersByIdOrComment(u"ann@example.com", byIdOrComment));
    EXPECT_EQ(LastSql("extUser_attr"), "SELECT * FROM extUser_attr WHERE id = ? OR comment = ?");
    std::sort(byIdOrComment.begin(), byIdOrComment.end());  // SQLite's order
    EXPECT_EQ(byIdOrComment, (std::vector<UINT>{501, 502}));
}

TEST(ContactTypeSourceTest, SourceNamesAndTypes)
{
    EXPECT_EQ(ContactTypeFromSource(u"Outlook"), 4);
    EXPECT_EQ(ContactTypeFromSource(u"Google"), 4);
    EXPECT_EQ(ContactTypeFromSource(u"LinkedIn"), 6);
    EXPECT_EQ(ContactTypeFromSource(u"email"), 0);
    EXPECT_EQ(ContactTypeFromSource(u""), 0);
    EXPECT_EQ(Utf8(SourceFromContactType(4)), "Email");
    EXPECT_EQ(Utf8(SourceFromContactType(2)), "SMS");
    EXPECT_TRUE(SourceFromContactType(7).IsEmpty());
}

}  // namespace
