#include "qbclient/account/userinfo/SessionDataStore.h"


#include "qbclient/app/base/program/ProgramTexts.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/files/SealedZipImage.h"
#include "qbclient/core/crypto/RandomBytes.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/system/RegistryStore.h"

#include "platform/Crypto.h"
#include "platform/File.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kEntryName = "UserInfo";
constexpr const char16_t* kKeyValueName = u"SessionDataKey";

constexpr const char16_t* kUserId = u"userId";
constexpr const char16_t* kEmail = u"email";
constexpr const char16_t* kFullName = u"fullName";
constexpr const char16_t* kPrivilege = u"privilege";
constexpr const char16_t* kShardId = u"shardId";
constexpr const char16_t* kHash = u"hash";
constexpr const char16_t* kAvatar = u"avatar";

CString HexOf(const std::vector<BYTE>& bytes)
{
    CString text;
    for (BYTE byte : bytes)
        text.AppendFormat(u"%02x", byte);
    return text;
}

bool BytesOfHex(const CString& text, std::vector<BYTE>& bytes)
{
    const std::string hex = text.ToUtf8();
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else
                return false;
        }
        bytes.push_back(static_cast<BYTE>(value));
    }
    return true;
}

CJSONObject* HostObject(CJSONObject& root, const CString& host)
{
    return root.GetObject(host);
}

void SetOrRemoveText(CJSONObject& record, const char16_t* member, const CString& text)
{
    if (text.IsEmpty())
        record.Remove(member);
    else
        record.AddString(member, text);
}

bool GetText(const CJSONObject& record, const char16_t* member, CString& text)
{
    return record.GetString(member, text);
}

}  // namespace

bool GetSessionDataKey(SessionDataKey& key)
{
    CRegistryStore settings;
    if (!settings.SetPath(kOptionsKeyPath))
        return false;
    CString sealedText;
    std::vector<BYTE> sealed;
    std::vector<BYTE> opened;
    if (settings.ReadString(sealedText, kKeyValueName) && BytesOfHex(sealedText, sealed) &&
        winx::UnprotectData(sealed.data(), sealed.size(), opened) && opened.size() == key.size()) {
        std::memcpy(key.data(), opened.data(), key.size());
        std::fill(opened.begin(), opened.end(), BYTE{0});
        return true;
    }
    // None yet, or one that no longer opens (its protection key is gone):
    // the records it kept cannot be read any more, so a new key starts
    // afresh.
    SessionDataKey fresh{};
    if (!GenerateRandomBytes(fresh.data(), fresh.size()) || !winx::ProtectData(fresh.data(), fresh.size(), sealed) ||
        !settings.WriteString(HexOf(sealed).GetString(), kKeyValueName))
        return false;
    key = fresh;
    return true;
}

// ---------------------------------------------------------------------------

CSessionDataStore::CSessionDataStore(const SessionDataKey& key)
    : m_key(key), m_root(std::make_unique<CJSONObject>()), m_digest(DigestOf({}))
{
}

CSessionDataStore::~CSessionDataStore() = default;

CSessionDataStore::Digest CSessionDataStore::DigestOf(const std::string& text)
{
    CMd5 md5;
    md5.Compute(text.data(), text.size());
    Digest digest{};
    std::memcpy(digest.data(), md5.GetDigest(), digest.size());
    return digest;
}

bool CSessionDataStore::Load(const CString& path)
{
    m_root = std::make_unique<CJSONObject>();
    m_digest = DigestOf({});

    std::string file;
    std::string text;
    if (!winx::ReadWholeFile(path, file, kMaxFileBytes) ||
        OpenZipImage(m_key, file, kEntryName, kMaxTextBytes, text) != SealedZipError::None)
        return false;
    if (!Parse(text))
        return false;
    m_digest = DigestOf(text);
    return true;
}

bool CSessionDataStore::Parse(const std::string& utf8)
{
    CJSONReader reader;
    std::unique_ptr<CJSONObject> root = reader.ParseObjectUtf8(utf8);
    if (!root)
        return false;
    m_root = std::move(root);
    return true;
}

bool CSessionDataStore::ToText(std::string& text) const
{
    text.clear();
    return m_root->ToStdString(text, 0);
}

bool CSessionDataStore::Write(const CString& path)
{
    std::string text;
    if (!ToText(text))
        return false;
    if (DigestOf(text) == m_digest)
        return true;
    std::string content;
    if (!SealZipImage(m_key, kEntryName, text, content))
        return false;
    return winx::WritePrivateFileAtomically(path, content.data(), content.size());
}

// ---- records ----

CJSONObject* CSessionDataStore::FindByUserId(const CString& host, UINT userId)
{
    CJSONObject* users = HostObject(*m_root, host);
    if (!users)
        return nullptr;
    for (const auto& [name, value] : *users) {
        CJSONObject* record = value && value->IsObject() ? static_cast<CJSONObject*>(value.get()) : nullptr;
        UINT id = 0;
        if (record && record->GetUInt(kUserId, id) && id == userId)
            return record;
    }
    return nullptr;
}

CJSONObject* CSessionDataStore::FindByUserName(const CString& host, const CString& userName)
{
    CJSONObject* users = HostObject(*m_root, host);
    return users ? users->GetObject(userName) : nullptr;
}

CJSONObject* CSessionDataStore::FindByEmail(const CString& host, const CString& email, CString& userName)
{
    CJSONObject* users = HostObject(*m_root, host);
    if (!users)
        return nullptr;
    for (const auto& [name, value] : *users) {
        CJSONObject* record = value && value->IsObject() ? static_cast<CJSONObject*>(value.get()) : nullptr;
        CString address;
        if (record && record->GetString(kEmail, address) && address == email) {
            userName = name;
            return record;
        }
    }
    return nullptr;
}

bool CSessionDataStore::RemoveByUserId(const CString& host, UINT userId)
{
    CJSONObject* users = HostObject(*m_root, host);
    if (!users)
        return false;
    for (const auto& [name, value] : *users) {
        const CJSONObject* record = value && value->IsObject() ? static_cast<const CJSONObject*>(value.get()) : nullptr;
        UINT id = 0;
        if (record && record->GetUInt(kUserId, id) && id == userId) {
            const CString key = name;
            return users->Remove(key);
        }
    }
    return false;
}

bool CSessionDataStore::RemoveByUserName(const CString& host, const CString& userName)
{
    CJSONObject* users = HostObject(*m_root, host);
    return users && users->Remove(userName);
}

CJSONObject* CSessionDataStore::CreateRecord(const CString& host, const CString& userName)
{
    CJSONObject* users = HostObject(*m_root, host);
    if (!users)
        users = m_root->AddObject(host);
    return users ? users->AddObject(userName) : nullptr;
}

bool CSessionDataStore::GetHash(const CJSONObject& record, CString& text)
{
    return GetText(record, kHash, text);
}

bool CSessionDataStore::GetAvatar(const CJSONObject& record, CString& text)
{
    return GetText(record, kAvatar, text);
}

bool CSessionDataStore::GetFullName(const CJSONObject& record, CString& text)
{
    return GetText(record, kFullName, text);
}

void CSessionDataStore::SetUserId(CJSONObject& record, UINT userId)
{
    if (userId == 0)
        record.Remove(kUserId);
    else
        record.SetUInt(kUserId, userId);
}

void CSessionDataStore::SetEmail(CJSONObject& record, const CString& text)
{
    SetOrRemoveText(record, kEmail, text);
}

void CSessionDataStore::SetFullName(CJSONObject& record, const CString& text)
{
    SetOrRemoveText(record, kFullName, text);
}

void CSessionDataStore::SetPrivilege(CJSONObject& record, int level)
{
    const char16_t* name = nullptr;
    switch (level) {
    case 1: name = u"NORMAL"; break;
    case 3: name = u"PREMIUM"; break;
    case 5: name = u"VIP"; break;
    case 7: name = u"MANAGER"; break;
    case 8: name = u"SUPPORT"; break;
    case 9: name = u"ADMIN"; break;
    default: break;
    }
    SetOrRemoveText(record, kPrivilege, name ? CString(name) : CString());
}

void CSessionDataStore::SetShardId(CJSONObject& record, const CString& text)
{
    SetOrRemoveText(record, kShardId, text);
}

void CSessionDataStore::SetHash(CJSONObject& record, const CString& text)
{
    SetOrRemoveText(record, kHash, text);
}

void CSessionDataStore::SetAvatar(CJSONObject& record, const CString& text)
{
    SetOrRemoveText(record, kAvatar, text);
}
