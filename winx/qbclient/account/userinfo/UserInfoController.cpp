#include "qbclient/account/userinfo/UserInfoController.h"

#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/Global.h"

#include "qbclient/sync/base/SyncContext.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Clock.h"

namespace {

constexpr int kNameWithPhoneMax = 23;
constexpr int kNameWithMailMax = 10;
constexpr int kMailMax = 16;
constexpr int kPhoneDigits = 3;

void Shorten(CString& text, int maxLength)
{
    if (text.GetLength() > maxLength)
        text = text.Left(maxLength) + u"...";
}

}  // namespace

CUserInfoController* CUserInfoController::Instance()
{
    return CSingletonT<CUserInfoController>::Instance();
}

CUserInfoController::CUserInfoController() : m_haveKey(GetSessionDataKey(m_key)), m_store(m_key)
{
    QB_LOG_DEBUG(u"CUserInfoController::ctor: %08x\n", qb::AddressText(this));
    if (!m_haveKey) {
        qb::ProcessLogger().Error(u"CUserInfoController: no key for the user records");
        return;
    }
    CString path;
    GetSessionDataPath(path);
    m_store.Load(path);
}

CUserInfoController::~CUserInfoController()
{
    QB_LOG_DEBUG(u"CUserInfoController::dtor: %08x\n", qb::AddressText(this));
    Save();
    m_key.fill(0);
}

void CUserInfoController::GetSessionDataPath(CString& path)
{
    path = Context::GetDatabasesFolder() + u"/.sessiondata";
}

bool CUserInfoController::Save()
{
    // Without the user's key nothing could be read back: writing would only
    // replace the records with ones nobody can open.
    if (!m_haveKey)
        return false;
    CString path;
    GetSessionDataPath(path);
    return m_store.Write(path);
}

UINT CUserInfoController::GetCurrentUserId()
{
    qbsync::CAuthTokenProvider* provider = CSingletonT<qbsync::CAuthTokenProvider>::Peek();
    if (!provider)
        return 0;
    quillbox::orbis::User user;
    provider->GetAccountUser(user);
    return user.__isset.id ? static_cast<UINT>(user.id) : 0;
}

CQBBase* CUserInfoController::GetDatabase()
{
    return CBaseController::GetOpenNoteDatabase();
}

CJSONObject* CUserInfoController::FindCurrentUserRecord()
{
    if (m_store.GetRoot().GetCount() == 0)
        return nullptr;
    const CString host = Utf8ToCString(qbsync::SyncContext().GetHost().c_str());
    return m_store.FindByUserId(host, GetCurrentUserId());
}

void CUserInfoController::GetStoredAvatar(CString& text)
{
    text.Empty();
    if (const CJSONObject* record = FindCurrentUserRecord())
        CSessionDataStore::GetAvatar(*record, text);
}

void CUserInfoController::GetStoredFullName(CString& text)
{
    text.Empty();
    if (const CJSONObject* record = FindCurrentUserRecord())
        CSessionDataStore::GetFullName(*record, text);
}

void CUserInfoController::OnUserAvatarUpdated(UINT userId, const CString& avatar)
{
    if (userId == 0 || avatar.IsEmpty() || userId != GetCurrentUserId())
        return;
    CString stored;
    GetStoredAvatar(stored);
    if (stored == avatar)
        return;
    if (CJSONObject* record = FindCurrentUserRecord()) {
        CSessionDataStore::SetAvatar(*record, avatar);
        Save();
    }
}

void CUserInfoController::OnUserFullNameUpdated(UINT userId, const char16_t* fullName)
{
    if (userId == 0 || !fullName || !*fullName || userId != GetCurrentUserId())
        return;
    CString stored;
    GetStoredFullName(stored);
    if (stored == fullName)
        return;
    if (CJSONObject* record = FindCurrentUserRecord()) {
        CSessionDataStore::SetFullName(*record, fullName);
        Save();
    }
}

// ---- the editors' user texts ----

void CUserInfoController::GetDisplayName(CString& text) const
{
    text.Empty();
    if (qbsync::CAuthTokenProvider* provider = CSingletonT<qbsync::CAuthTokenProvider>::Peek())
        text = Utf8ToCString(provider->GetUserDisplayName().c_str());
}

bool CUserInfoController::GetCachedProfile(CString& name, CString& photo) const
{
    name.Empty();
    photo.Empty();
    CQBBase* database = GetDatabase();
    if (!m_profileSource || !database)
        return false;
    const UINT userId = database->GetUInt(database->GetBaseItemUid(), database->Aid(AttrDict::USER_ID));
    return m_profileSource->GetCachedProfile(userId, name, photo);
}

void CUserInfoController::GetFormalName(CString& text) const
{
    CString photo;
    GetCachedProfile(text, photo);
}

void CUserInfoController::GetAvatar(CString& text) const
{
    CString name;
    GetCachedProfile(name, text);
}

void CUserInfoController::GetWatermarkText(CString& text) const
{
    CString name;
    GetDisplayName(name);
    CString phone;
    if (qbsync::CAuthTokenProvider* provider = CSingletonT<qbsync::CAuthTokenProvider>::Peek())
        phone = Utf8ToCString(provider->GetUserPhoneNumber().c_str());
    CString email;
    if (CQBBase* database = GetDatabase())
        email = database->GetText(database->GetBaseItemUid(), database->Aid(AttrDict::USER_EMAILADDRESS));
    SYSTEMTIME now{};
    GetSystemTime(&now);
    CString date;
    date.Format(u"%04d.%02u.%02u", static_cast<int>(now.wYear), static_cast<unsigned>(now.wMonth),
                static_cast<unsigned>(now.wDay));
    text = MakeWatermarkText(name, phone, email, date);
}

CString CUserInfoController::MakeWatermarkText(CString name, const CString& phone, const CString& email,
                                               const CString& date)
{
    if (!phone.IsEmpty()) {
        Shorten(name, kNameWithPhoneMax);
        name += phone.GetLength() > kPhoneDigits ? phone.Right(kPhoneDigits) : phone;
    } else {
        const int at = email.Find(u'@');
        CString mail = at >= 0 ? email.Left(at) : CString();
        Shorten(mail, kMailMax);
        Shorten(name, kNameWithMailMax);
        name += mail;
    }
    return name + u" " + date;
}
