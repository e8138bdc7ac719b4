#pragma once
// CUserInfoController: the user records of this computer (for every service
// host and user name that signed in here: id, e-mail address, full name,
// privilege, shard, password verifier and avatar), kept in ".sessiondata"
// (SessionDataStore.h), and the user texts the note editors put into their
// set-up: display name, formal name, avatar and watermark.
//
// The records are read once, at construction; from then on the tree in
// memory is the truth and the file follows at each Save (after a sign-in,
// after a stored avatar or full name changed, after the sign-in removed a
// record, and at destruction).
//
// The co-editing user-information cache and the public-profile cache live
// in layers above this one: the co-editing cache registers with the
// controller and reports through IRTEUserInfoUpdateCallback, and the
// profile cache answers through IUserProfileSource once it is set. Until
// then the formal name and the avatar are empty.
//
// Ownership: process-wide (CSingletonT).
// Threads: no lock of its own; every user runs on the user-interface
// thread. The token provider's user is read under the provider's lock.

#include "qbclient/account/userinfo/SessionDataStore.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>

class CQBBase;

// What the co-editing user-information cache reports about users.
class IRTEUserInfoUpdateCallback {
public:
    virtual void OnUserAvatarUpdated(UINT userId, const CString& avatar) = 0;
    virtual void OnUserFullNameUpdated(UINT userId, const char16_t* fullName) = 0;

protected:
    ~IRTEUserInfoUpdateCallback() = default;
};

// The cached public profile of a user, when the profile cache has one.
class IUserProfileSource {
public:
    virtual ~IUserProfileSource() = default;
    virtual bool GetCachedProfile(UINT userId, CString& name, CString& photo) = 0;
};

class CUserInfoController : public IRTEUserInfoUpdateCallback {
public:
    // Loads the records of ".sessiondata".
    CUserInfoController();
    virtual ~CUserInfoController();
    CUserInfoController(const CUserInfoController&) = delete;
    CUserInfoController& operator=(const CUserInfoController&) = delete;

    static CUserInfoController* Instance();

    // The profile cache (not owned; null removes it).
    void SetProfileSource(IUserProfileSource* source) { m_profileSource = source; }

    // ---- the editors' user texts ----
    // The signed-in user's name as shown: the name, else the phone number,
    // e-mail address or user name of the provider's user.
    void GetDisplayName(CString& text) const;
    // The cached public profile's name and photo; empty when not cached.
    void GetFormalName(CString& text) const;
    void GetAvatar(CString& text) const;
    // The display name shortened, with the last three digits of the team
    // login's phone number or the e-mail address's local part, a blank and
    // today's UTC date ("yyyy.mm.dd").
    void GetWatermarkText(CString& text) const;

    // ---- the records ----
    static void GetSessionDataPath(CString& path);
    // True when written or unchanged.
    bool Save();
    CSessionDataStore& GetStore() { return m_store; }
    // The signed-in user's record under the sync context's host, or null.
    CJSONObject* FindCurrentUserRecord();
    void GetStoredAvatar(CString& text);
    void GetStoredFullName(CString& text);

    // ---- IRTEUserInfoUpdateCallback ----
    void OnUserAvatarUpdated(UINT userId, const CString& avatar) override;
    void OnUserFullNameUpdated(UINT userId, const char16_t* fullName) override;

    // The watermark of a display name, phone number, e-mail address and
    // date (the rules of GetWatermarkText).
    static CString MakeWatermarkText(CString name, const CString& phone, const CString& email, const CString& date);

private:
    static UINT GetCurrentUserId();
    static CQBBase* GetDatabase();
    bool GetCachedProfile(CString& name, CString& photo) const;

    // In this order: the key is fetched into m_key before the store copies it.
    SessionDataKey m_key{};
    bool m_haveKey;
    CSessionDataStore m_store;
    IUserProfileSource* m_profileSource = nullptr;
};
