// Messaging identities saved into a small note database: creation with
// empty values for what the service left out, an update that writes only
// what differs, two identities of one id in a batch, the contact type's
// range, and an item that is no identity any more.

#include "qbclient/sync/messaging/IdentitySaver.h"

#include "qbclient/api/tests/StandInFixture.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include <gtest/gtest.h>

namespace {

using quillbox::orbis::Identity;

Identity FullIdentity(int64_t id, const std::string& name)
{
    Identity identity;
    identity.__set_id(id);
    identity.__set_userId(77);
    quillbox::orbis::Contact contact;
    contact.__set_name(name);
    contact.__set_id("contact-" + std::to_string(id));
    contact.__set_type(2);
    contact.__set_photoUrl("https://photos.example/" + std::to_string(id));
    contact.__set_photoLastUpdated(1767225600000);
    identity.__set_contact(contact);
    identity.__set_deactivated(false);
    identity.__set_sameBusiness(true);
    identity.__set_blocked(true);
    return identity;
}

class IdentitySaverTest : public attrtest::CAttrTablesTest {
protected:
    // Saves the batch in one committed transaction; the saved uids.
    std::vector<UINT> SaveBatch(const std::vector<Identity>& identities)
    {
        qbsync::CIdentitySaver saver(m_base);
        Commit([&](CTran& tran) {
            for (const Identity& identity : identities)
                EXPECT_NE(saver.SaveIdentity(tran, identity), nullptr);
        });
        return saver.GetSavedUids();
    }
    // Reads the stored item in a transaction of its own.
    template <class Reader>
    auto Read(UINT uid, Reader read)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        return read(tran.GetItem(uid));
    }
    CString Text(UINT uid, AttrDict attr)
    {
        return Read(uid, [&](const CItem* item) { return GetItemTextAttr(item, Aid(attr)); });
    }
    UINT Number(UINT uid, AttrDict attr)
    {
        return Read(uid, [&](const CItem* item) { return GetItemUIntAttr(item, Aid(attr)); });
    }
    double Date(UINT uid, AttrDict attr)
    {
        return Read(uid, [&](const CItem* item) { return GetItemDoubleAttr(item, Aid(attr)); });
    }
    bool Has(UINT uid, AttrDict attr)
    {
        return Read(uid, [&](const CItem* item) { return item && item->FindAttr(Aid(attr)) != nullptr; });
    }
    bool Logged(const std::string& line) const
    {
        const auto lines = syncLog.Lines(qbsync::SYNC_LOG_INFO);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    standin_test::CSyncLogLines syncLog;
};

TEST_F(IdentitySaverTest, SameIdTwiceInABatchCreatesThenUpdates)
{
    const std::string longName(45, 'n');
    Identity second = FullIdentity(5, "Ann Second");
    second.__set_blocked(false);
    const std::vector<UINT> saved = SaveBatch({FullIdentity(5, longName), second});
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_TRUE(Logged("[IdentitySaver] Creating local identity \"" + std::string(37, 'n') + "...\""));
    EXPECT_TRUE(Logged("[IdentitySaver] Updating local identity \"" + std::string(37, 'n') + "...\""));
    EXPECT_TRUE(Logged("* id=5"));
    EXPECT_TRUE(m_base.IsInList(saved[0], Aid(AttrDict::IDENTITIES)));
    EXPECT_EQ(Text(saved[0], AttrDict::USER_FULLNAME), CString(u"Ann Second"));
    EXPECT_EQ(Number(saved[0], AttrDict::IDENTITY_USERID), 77u);
    EXPECT_EQ(Number(saved[0], AttrDict::CONTACT_TYPE), 2u);
    EXPECT_EQ(Number(saved[0], AttrDict::FLAGS) & 0x7, 0x2u);
}

TEST_F(IdentitySaverTest, IdentityWithOnlyAnIdGetsEmptyValues)
{
    Identity bare;
    bare.__set_id(9);
    const UINT uid = SaveBatch({bare}).at(0);
    EXPECT_TRUE(Has(uid, AttrDict::IDENTITY_USERID));
    EXPECT_EQ(Number(uid, AttrDict::IDENTITY_USERID), 0u);
    for (const AttrDict text : {AttrDict::USER_FULLNAME, AttrDict::CONTACT_ID, AttrDict::CONTACT_PHOTOURL}) {
        EXPECT_TRUE(Has(uid, text));
        EXPECT_TRUE(Text(uid, text).IsEmpty());
    }
    EXPECT_TRUE(Has(uid, AttrDict::CONTACT_TYPE));
    EXPECT_EQ(Number(uid, AttrDict::CONTACT_TYPE), 0u);
    EXPECT_TRUE(Has(uid, AttrDict::CONTACT_PHOTOLASTUPDATED));
    EXPECT_EQ(Date(uid, AttrDict::CONTACT_PHOTOLASTUPDATED), 0.0);
    EXPECT_EQ(Number(uid, AttrDict::FLAGS) & 0x7, 0u);
}

TEST_F(IdentitySaverTest, UpdateKeepsThePhotoDateAndMapsContactTypeNineToZero)
{
    const UINT uid = SaveBatch({FullIdentity(3, "Bo")}).at(0);
    const double photoDate = Date(uid, AttrDict::CONTACT_PHOTOLASTUPDATED);
    EXPECT_NE(photoDate, 0.0);

    Identity update = FullIdentity(3, "Bo");
    update.contact.__isset.photoLastUpdated = false;
    update.contact.__set_type(9);
    EXPECT_EQ(SaveBatch({update}).at(0), uid);  // a new saver reads the id from the store
    EXPECT_EQ(Date(uid, AttrDict::CONTACT_PHOTOLASTUPDATED), photoDate);
    EXPECT_EQ(Number(uid, AttrDict::CONTACT_TYPE), 0u);
}

TEST_F(IdentitySaverTest, UnchangedIdentityLeavesTheItemUntouched)
{
    const UINT uid = SaveBatch({FullIdentity(4, "Cy")}).at(0);
    qbsync::CIdentitySaver saver(m_base);
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* item = saver.SaveIdentity(tran, FullIdentity(4, "Cy"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetUid(), uid);
    EXPECT_EQ(item->GetState(), CItem::stateLoaded);
}

TEST_F(IdentitySaverTest, ItemThatLeftTheIdentitiesListIsReplaced)
{
    const UINT uid = SaveBatch({FullIdentity(6, "Di")}).at(0);
    qbsync::CIdentitySaver saver(m_base);
    Commit([&](CTran& tran) {
        ASSERT_NE(saver.SaveIdentity(tran, FullIdentity(6, "Di")), nullptr);  // fills the id map
        CItem* item = tran.GetItem(uid);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->DeleteAttrs(Aid(AttrDict::IDENTITIES)));
        CItem* replacement = saver.SaveIdentity(tran, FullIdentity(6, "Di"));
        ASSERT_NE(replacement, nullptr);
        EXPECT_NE(replacement->GetUid(), uid);
    });
    EXPECT_TRUE(Logged("[IdentitySaver] Creating local identity \"Di\""));
}

}  // namespace
