// The account information refresh and the mirror of the signed-in user in
// the account's note database: the stored user record, one base-item
// attribute per field, the account limits and the service URLs. Every
// writer checks first that the database is the one the provider is bound
// to, and writes a value only when it differs from the stored one.

#include "qbclient/account/AuthDelegates.h"
#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/api/clients/UtilityStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/StoredUser.h"
#include "qbclient/api/values/StoredValueConversions.h"
#include "qbclient/api/wire/BufferSerializers.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/threads/Lock.h"

#include <mutex>
#include <vector>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

// Commit flags of the mirror's own transactions.
constexpr DWORD kMirrorCommitFlags = 0x8007;
// The photo of the user changed (LOCAL_FLAGS of the base item).
constexpr UINT kPhotoChangedFlag = 0x40;

// Writes base-item values of one transaction, each only when it differs.
class CBaseItemWriter {
public:
    CBaseItemWriter(CQBBase& base, CTran& tran) : m_base(base), m_tran(tran), m_uid(base.GetBaseItemUid()) {}

    bool Text(AttrDict attribute, const std::string& value)
    {
        const UINT aid = m_base.Aid(attribute);
        const CString text = Utf8ToCString(value.c_str());
        if (m_base.GetTextInTran(m_tran, m_uid, aid) == text)
            return false;
        return Wrote(m_base.SetTextInTran(m_tran, m_uid, aid, text));
    }
    bool UInt(AttrDict attribute, UINT value, UINT index = 0)
    {
        const UINT aid = m_base.Aid(attribute);
        if (m_base.GetUIntInTran(m_tran, m_uid, aid, index) == value && (value != 0 || index != 0 || Has(aid, 0, atUInt)))
            return false;
        return Wrote(m_base.SetUIntInTran(m_tran, m_uid, aid, value, index));
    }
    bool Long(AttrDict attribute, std::int64_t value)
    {
        const UINT aid = m_base.Aid(attribute);
        if (m_base.GetLongInTran(m_tran, m_uid, aid) == value && Has(aid, 0, atLong))
            return false;
        return Wrote(m_base.SetLongInTran(m_tran, m_uid, aid, value));
    }
    bool Date(AttrDict attribute, std::int64_t timestamp)
    {
        double date = 0;
        TimestampToDate(timestamp, date);
        const UINT aid = m_base.Aid(attribute);
        if (m_base.GetDateInTran(m_tran, m_uid, aid) == date && Has(aid, 0, atDate))
            return false;
        return Wrote(m_base.SetDateInTran(m_tran, m_uid, aid, date));
    }
    bool Has(UINT aid, UINT index, UINT type)
    {
        CItem* item = m_base.LoadBaseItem(m_tran);
        return item && item->GetAttrs().FindByKey(aid, TypedAttrAfl(index, type)) != nullptr;
    }
    bool Any() const { return m_any; }

private:
    bool Wrote(bool written)
    {
        m_any = m_any || written;
        return written;
    }

    CQBBase& m_base;
    CTran& m_tran;
    const UINT m_uid;
    bool m_any = false;
};

struct LimitAttributes {
    AttrDict user;
    AttrDict business;  // BASE_ITEM: none
};

void WriteLimits(CBaseItemWriter& writer, const AccountLimits& limits, bool business)
{
    const auto pick = [business](LimitAttributes attributes) {
        return business ? attributes.business : attributes.user;
    };
    const auto writeUInt = [&](bool set, LimitAttributes attributes, std::int64_t value) {
        if (set && pick(attributes) != AttrDict::BASE_ITEM)
            writer.UInt(pick(attributes), static_cast<UINT>(value));
    };
    const auto writeLong = [&](bool set, LimitAttributes attributes, std::int64_t value) {
        if (set && pick(attributes) != AttrDict::BASE_ITEM)
            writer.Long(pick(attributes), value);
    };
    const auto& set = limits.__isset;
    writeUInt(set.userMailLimitDaily, {AttrDict::USERMAILLIMITDAILY, AttrDict::BASE_ITEM}, limits.userMailLimitDaily);
    writeLong(set.noteSizeMax, {AttrDict::NOTESIZEMAX, AttrDict::LEGACYBUSINESS_NOTESIZEMAX}, limits.noteSizeMax);
    writeLong(set.resourceSizeMax, {AttrDict::RESOURCESIZEMAX, AttrDict::LEGACYBUSINESS_RESOURCESIZEMAX},
              limits.resourceSizeMax);
    writeUInt(set.userLinkedNotebookMax,
              {AttrDict::USERLINKEDNOTEBOOKMAX, AttrDict::LEGACYBUSINESS_USERLINKEDNOTEBOOKMAX},
              limits.userLinkedNotebookMax);
    writeUInt(set.userNoteCountMax, {AttrDict::USERNOTECOUNTMAX, AttrDict::BASE_ITEM}, limits.userNoteCountMax);
    writeUInt(set.userNotebookCountMax,
              {AttrDict::USERNOTEBOOKCOUNTMAX, AttrDict::LEGACYBUSINESS_USERNOTEBOOKCOUNTMAX},
              limits.userNotebookCountMax);
    writeUInt(set.userWorkspaceCountMax, {AttrDict::USERWORKSPACECOUNTMAX, AttrDict::BASE_ITEM},
              limits.userWorkspaceCountMax);
    writeUInt(set.userTagCountMax, {AttrDict::USERTAGCOUNTMAX, AttrDict::BASE_ITEM}, limits.userTagCountMax);
    writeUInt(set.noteTagCountMax, {AttrDict::NOTETAGCOUNTMAX, AttrDict::BASE_ITEM}, limits.noteTagCountMax);
    writeUInt(set.userSavedSearchesMax, {AttrDict::USERSAVEDSEARCHESMAX, AttrDict::BASE_ITEM},
              limits.userSavedSearchesMax);
    writeUInt(set.noteResourceCountMax, {AttrDict::NOTERESOURCECOUNTMAX, AttrDict::BASE_ITEM},
              limits.noteResourceCountMax);
    writeUInt(set.mindMapCountMax, {AttrDict::MINDMAPNODECOUNTMAX, AttrDict::LEGACYBUSINESS_MINDMAPNODECOUNTMAX},
              limits.mindMapCountMax);
    writeUInt(set.astContentWordsLimit, {AttrDict::CONTENT_WORDS_LIMIT, AttrDict::BASE_ITEM},
              limits.astContentWordsLimit);
    // Only the low 32 bits of the material size are kept.
    writeUInt(set.materialSizeMax, {AttrDict::MATERIAL_SIZE_MAX, AttrDict::LEGACYBUSINESS_MATERIALSIZEMAX},
              static_cast<UINT>(limits.materialSizeMax));
}

}  // namespace

template <class Struct>
bool SerializeToBuffer(const Struct& value, CBuffer& buffer)
{
    return WriteStructToBuffer(value, buffer);
}

bool CAuthTokenProvider::WriteUserAttributes(CQBBase* database, CTran& tran, const User& user)
{
    if (!database || !IsBoundDatabase(database, false))
        return false;
    User businessUser;
    GetBusinessUser(businessUser);
    CBaseItemWriter writer(*database, tran);
    CSharedLockGuard hold(database->GetLock());
    const auto& set = user.__isset;
    if (set.id)
        writer.UInt(AttrDict::SYNC_USERID, static_cast<UINT>(user.id));
    bool nameWritten = false;
    if (set.username) {
        CString current;
        database->GetSyncUserNameInTran(tran, current);
        const CString name = Utf8ToCString(user.username.c_str());
        if (current != name)
            nameWritten = database->SetSyncUserNameInTran(tran, name);
    }
    if (set.email)
        writer.Text(AttrDict::USER_EMAILADDRESS, user.email);
    if (set.name)
        writer.Text(AttrDict::USER_FULLNAME, user.name);
    bool photoChanged = false;
    if (set.photoUrl)
        photoChanged = writer.Text(AttrDict::USER_PHOTOURL, user.photoUrl);
    if (set.photoLastUpdated)
        photoChanged = writer.Date(AttrDict::USER_PHOTOUPDATED, user.photoLastUpdated) || photoChanged;
    if (set.shardId)
        writer.Text(AttrDict::SYNC_SHARDID, user.shardId);
    if (set.attributes) {
        const auto& attributes = user.attributes;
        if (attributes.__isset.incomingEmailAddress)
            writer.Text(AttrDict::USER_INCOMINGEMAILADDRESS, attributes.incomingEmailAddress);
        UINT reminder = 0;
        if (attributes.__isset.reminderEmailConfig)
            ReminderEmailConfigToLocal(attributes.reminderEmailConfig, reminder);
        // A second value means the user changed it here and it is not sent
        // yet: the refresh leaves it alone.
        if (!writer.Has(database->Aid(AttrDict::REMINDER_EMAILCONFIG), 1, atUInt))
            writer.UInt(AttrDict::REMINDER_EMAILCONFIG, reminder);
        if (attributes.__isset.emailAddressLastConfirmed)
            writer.Date(AttrDict::USER_EMAILLASTCONFIRMED, attributes.emailAddressLastConfirmed);
    }
    if (SyncContext().m_businessAuthenticated.load()) {
        const auto& info = user.businessUserInfo;
        const bool hasInfo = user.__isset.businessUserInfo;
        writer.UInt(AttrDict::BUSINESS_USERID, businessUser.__isset.id ? static_cast<UINT>(businessUser.id) : 0);
        writer.Text(AttrDict::BUSINESS_SHARDID, businessUser.__isset.shardId ? businessUser.shardId : std::string());
        writer.UInt(AttrDict::BUSINESS_ID, hasInfo && info.__isset.businessId ? info.businessId : 0, 0);
        writer.Text(AttrDict::BUSINESS_NAME, hasInfo && info.__isset.businessName ? info.businessName : std::string());
        UINT role = 0;
        if (hasInfo && info.__isset.role)
            BusinessUserRoleToLocal(info.role, role);
        writer.UInt(AttrDict::BUSINESS_USERROLE, role);
        writer.Text(AttrDict::BUSINESS_USEREMAIL, hasInfo && info.__isset.email ? info.email : std::string());
    }
    writer.UInt(AttrDict::BUSINESS_ID,
                user.__isset.businessUserInfo && user.businessUserInfo.__isset.businessId
                    ? static_cast<UINT>(user.businessUserInfo.businessId)
                    : 0,
                1);
    if (set.accounting) {
        if (user.accounting.__isset.uploadLimit)
            writer.Long(AttrDict::ACCT_UPLOADLIMIT, user.accounting.uploadLimit);
        if (user.accounting.__isset.uploadLimitEnd)
            writer.Date(AttrDict::ACCT_UPLOADLIMITEND, user.accounting.uploadLimitEnd);
    }
    if (set.accountLimits)
        WriteLimits(writer, user.accountLimits, false);
    if (user.__isset.businessUserInfo) {
        if (businessUser.__isset.accounting) {
            if (businessUser.accounting.__isset.uploadLimit)
                writer.Long(AttrDict::LEGACYBUSINESS_ACCT_UPLOADLIMIT, businessUser.accounting.uploadLimit);
            if (businessUser.accounting.__isset.uploadLimitEnd)
                writer.Date(AttrDict::LEGACYBUSINESS_ACCT_UPLOADLIMITEND, businessUser.accounting.uploadLimitEnd);
        }
        if (businessUser.__isset.accountLimits)
            WriteLimits(writer, businessUser.accountLimits, true);
    }
    if (photoChanged)
        database->ModifyFlagsInTran(tran, database->GetBaseItemUid(), database->Aid(AttrDict::LOCAL_FLAGS), 0,
                                    kPhotoChangedFlag);
    return writer.Any() || nameWritten;
}

bool CAuthTokenProvider::SaveUserInTran(CQBBase* database, CTran& tran)
{
    User user;
    GetAccountUser(user);
    return WriteUserAttributes(database, tran, user);
}

bool CAuthTokenProvider::SaveUser(CQBBase* database)
{
    if (!database || !database->IsOpen())
        return false;
    CTran tran(database, u"SaveUser");
    return SaveUserInTran(database, tran) && tran.Commit(kMirrorCommitFlags);
}

bool CAuthTokenProvider::StoreUserRecordInTran(CQBBase* database, CTran& tran, const User& user)
{
    if (!database || !IsBoundDatabase(database, false))
        return false;
    CSharedLockGuard hold(database->GetLock());
    return WriteStoredUser(*database, tran, user);
}

bool CAuthTokenProvider::StoreUserRecord(CQBBase* database, const User& user)
{
    if (!database || !database->IsOpen())
        return false;
    CTran tran(database, u"StoreUserRecord");
    if (!StoreUserRecordInTran(database, tran, user))
        return false;
    WriteUserAttributes(database, tran, user);
    return tran.Commit();
}

bool CAuthTokenProvider::LoadUserRecord(CQBBase* database, User& user)
{
    return IsBoundDatabase(database, true) && ReadStoredUser(database, user);
}

namespace {

struct UrlAttribute {
    bool isSet;
    const std::string& value;
    AttrDict attribute;
};

// The nine URLs in the service's order.
std::vector<UrlAttribute> UrlAttributesOf(const UserUrls& urls)
{
    const auto& set = urls.__isset;
    return {
        {set.noteStoreUrl, urls.noteStoreUrl, AttrDict::ACCOUNT_NOTESTOREURL},
        {set.webApiUrlPrefix, urls.webApiUrlPrefix, AttrDict::ACCOUNT_WEBAPIURLPREFIX},
        {set.userStoreUrl, urls.userStoreUrl, AttrDict::ACCOUNT_USERSTOREURL},
        {set.utilityUrl, urls.utilityUrl, AttrDict::ACCOUNT_UTILITYURL},
        {set.messageStoreUrl, urls.messageStoreUrl, AttrDict::ACCOUNT_MESSAGESTOREURL},
        {set.userWebSocketUrl, urls.userWebSocketUrl, AttrDict::ACCOUNT_USERWEBSOCKETURL},
        {set.communicationEngineUrl, urls.communicationEngineUrl, AttrDict::ACCOUNT_COMMUNICATIONENGINEURL},
        {set.workspaceDashboardUrl, urls.workspaceDashboardUrl, AttrDict::WORKSPACE_DASHBOARD_URL},
        {set.workspaceDirectoryUrl, urls.workspaceDirectoryUrl, AttrDict::WORKSPACE_DIRECTORY_URL},
    };
}

// Writes the URLs from `first` on; true when any was written.
bool WriteUrls(CQBBase& database, CTran& tran, const UserUrls& urls, size_t first)
{
    CBaseItemWriter writer(database, tran);
    CSharedLockGuard hold(database.GetLock());
    const std::vector<UrlAttribute> attributes = UrlAttributesOf(urls);
    for (size_t i = first; i < attributes.size(); ++i) {
        if (attributes[i].isSet)
            writer.Text(attributes[i].attribute, attributes[i].value);
    }
    return writer.Any();
}

}  // namespace

bool CAuthTokenProvider::SaveUserUrls(CQBBase* database, const UserUrls& urls)
{
    if (!database || !database->IsOpen() || !IsBoundDatabase(database, false))
        return false;
    CTran tran(database, u"SaveUserUrls");
    return WriteUrls(*database, tran, urls, 0) && tran.Commit(kMirrorCommitFlags);
}

bool CAuthTokenProvider::WriteBusinessUrls(CQBBase* database, CTran& tran, const UserUrls& urls)
{
    if (!database || !IsBoundDatabase(database, false))
        return false;
    return WriteUrls(*database, tran, urls, 7);
}

// ---------------------------------------------------------------------------
// The refresh

namespace {

class CAuthTokenProviderAccountInfoDelegate : public CAuthDelegateBase {
public:
    CAuthTokenProviderAccountInfoDelegate(CAuthTokenProvider& provider, CQBBase* database, std::string token)
        : CAuthDelegateBase(provider, database), m_token(std::move(token))
    {
    }

    bool Execute(CUserStoreClient& client) override
    {
        SyncLogDebug(u"CAuthTokenProviderAccountInfoDelegate::Execute: \n");
        SyncLogInfo(u"[Auth] Updating user \"%s\"", DatabaseUserName().GetString());
        CAuthTokenProvider::SignInResults results;
        m_provider.GetBusinessUser(results.businessUser);
        results.businessToken = m_provider.GetBusinessAuthToken();
        results.businessTokenExpiration = m_provider.GetBusinessTokenExpiration();
        client.getUser(results.user, m_token);
        StoreUserWhenBound(results.user);
        results.longSessionToken = m_token;
        // A demand for a business security login is noted; any other
        // refusal ends the refresh, and the provider keeps its user.
        PostLoginBusinessStep(client, results, u"* business security login required (ATI)");
        securityLoginRequired = results.securityLoginRequired;
        m_provider.AdoptAccountInfo(m_database, results);
        return true;
    }

    bool securityLoginRequired = false;

private:
    const std::string m_token;
};

class CAuthTokenProviderUtilityUserInfoDelegate : public CUtilityStoreClientDelegate {
public:
    explicit CAuthTokenProviderUtilityUserInfoDelegate(CString userName) : m_userName(std::move(userName)) {}

    bool Execute(CUtilityStoreClient& client) override
    {
        SyncLogDebug(u"CAuthTokenProviderUtilityUserInfoDelegate::Execute: \n");
        SyncLogInfo(u"[Auth] Retrieving cross promotion info for user \"%s\"", m_userName.GetString());
        client.getCrossPromotionInfo(info);
        return true;
    }

    CrossPromotionInfo info;

private:
    const CString m_userName;
};

}  // namespace

bool CAuthTokenProvider::RefreshAccountInfo(CQBBase* database)
{
    CRefCountPtr<CAuthTokenProviderAccountInfoDelegate> delegate(
        new CAuthTokenProviderAccountInfoDelegate(*this, database, GetAccountAuthToken()));
    CUserStoreClient client;
    if (!client.Connect(delegate.Get()))
        return false;
    if (delegate->securityLoginRequired) {
        std::string businessToken = GetBusinessAuthToken();
        IAuthTokenProviderCallback* callback = GetCallback();
        if (!callback || !callback->OnAuthTokenProviderBusinessSecurityLogin(database, businessToken))
            return false;
    }
    if (HasLongSessionToken()) {
        SaveUser(database);
        RefreshCrossPromotionInfo(database);
    }
    return true;
}

void CAuthTokenProvider::AdoptAccountInfo(CQBBase* database, const SignInResults& results)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_user = results.user;
    m_businessUser = results.businessUser;
    m_businessToken = results.businessToken;
    m_businessTokenExpiration = results.businessTokenExpiration;
    m_businessSecurityLoginRequired.store(results.securityLoginRequired);
    if (m_callback)
        m_callback->OnAuthTokenProviderUserUpdated(database, m_user);
}

bool CAuthTokenProvider::RefreshCrossPromotionInfo(CQBBase* database)
{
    if (!database || !database->IsOpen())
        return false;
    CString userName;
    database->GetSyncUserName(userName);
    CRefCountPtr<CAuthTokenProviderUtilityUserInfoDelegate> delegate(
        new CAuthTokenProviderUtilityUserInfoDelegate(userName));
    CQBBaseNoteDatabase adapter(*database);
    CUtilityStoreClient client;
    if (!client.Connect(&adapter, delegate.Get(), std::string()))
        return false;
    CBuffer bytes;
    if (!SerializeToBuffer(delegate->info, bytes)) {
        SyncLogError(u"[Auth] Failed to serialize cross promotion info, error: %s", CBaseLastError::GetErrorText().GetString());
        return false;
    }
    if (!IsBoundDatabase(database, false))
        return false;
    if (!database->SetBlob(database->GetBaseItemUid(), database->Aid(AttrDict::ORBIS_CROSSPROMOTIONINFO),
                           bytes.GetData(), bytes.GetSize())) {
        SyncLogError(u"[Auth] Failed to save cross promotion info, error: %s", CBaseLastError::GetErrorText().GetString());
        return false;
    }
    return true;
}

}  // namespace qbsync
