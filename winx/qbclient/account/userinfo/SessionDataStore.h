#pragma once
// CSessionDataStore: the user records of this computer, one JSON tree
//
//   { "<service host>": { "<user name>": { "userId": 12, "email": "...",
//       "fullName": "...", "privilege": "PREMIUM", "shardId": "s1",
//       "hash": "<80 hex digits>", "avatar": "..." } } }
//
// kept enciphered in the file ".sessiondata" of the databases folder: RC2
// in ECB mode (1024 effective key bits) over a 4-byte little-endian length,
// a zip archive of that length holding the entry "UserInfo" (the JSON text,
// UTF-8, indented) and zero bytes up to the next multiple of 8.
//
// The 16-byte key is random for each user of the computer and kept sealed
// with the per-user data protection (GetSessionDataKey). Records hold the
// password's one-way verifier only. The file is written with mode 0600, by
// a new file renamed over the old one, so a failed write leaves the old
// records whole. A file that is missing, short, not a whole number of
// blocks, too large, damaged or of another key reads as no records.
//
// Threads: one thread (the user-interface thread) uses a store.

#include "qbclient/core/json/JSONValue.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <memory>
#include <string>

using SessionDataKey = std::array<BYTE, 16>;

// The current user's key: read from its sealed setting, or made from the
// system's random source and stored sealed when there is none (or the
// stored one no longer opens). False when no key can be had.
bool GetSessionDataKey(SessionDataKey& key);

class CSessionDataStore {
public:
    // Limits on what a file may unpack to; larger files are refused.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr size_t kMaxTextBytes = 16 * 1024 * 1024;

    explicit CSessionDataStore(const SessionDataKey& key);
    ~CSessionDataStore();
    CSessionDataStore(const CSessionDataStore&) = delete;
    CSessionDataStore& operator=(const CSessionDataStore&) = delete;

    // Replaces the records with those of the file; true when records were
    // read (otherwise the records are empty).
    bool Load(const CString& path);
    // Writes the records; true when written or unchanged since the load.
    bool Write(const CString& path);
    // The records as the file's JSON text.
    bool ToText(std::string& text) const;
    // Replaces the records with the parsed text; false (records unchanged)
    // when it is no JSON object.
    bool Parse(const std::string& utf8);

    CJSONObject& GetRoot() { return *m_root; }

    // ---- records; a missing host gives none ----
    CJSONObject* FindByUserId(const CString& host, UINT userId);
    CJSONObject* FindByUserName(const CString& host, const CString& userName);
    // The first record of the host whose "email" equals the address
    // exactly, with its user name.
    CJSONObject* FindByEmail(const CString& host, const CString& email, CString& userName);
    bool RemoveByUserId(const CString& host, UINT userId);
    bool RemoveByUserName(const CString& host, const CString& userName);
    // A new empty record under the host (added when missing) and user name,
    // replacing one of that name.
    CJSONObject* CreateRecord(const CString& host, const CString& userName);

    static bool GetHash(const CJSONObject& record, CString& text);
    static bool GetAvatar(const CJSONObject& record, CString& text);
    static bool GetFullName(const CJSONObject& record, CString& text);

    // Setters: an empty text (or user id 0) removes the member; a privilege
    // level without a name (any but 1, 3, 5, 7, 8, 9) removes "privilege".
    static void SetUserId(CJSONObject& record, UINT userId);
    static void SetEmail(CJSONObject& record, const CString& text);
    static void SetFullName(CJSONObject& record, const CString& text);
    static void SetPrivilege(CJSONObject& record, int level);
    static void SetShardId(CJSONObject& record, const CString& text);
    static void SetHash(CJSONObject& record, const CString& text);
    static void SetAvatar(CJSONObject& record, const CString& text);

private:
    using Digest = std::array<BYTE, 16>;
    static Digest DigestOf(const std::string& text);

    const SessionDataKey m_key;
    std::unique_ptr<CJSONObject> m_root;
    Digest m_digest{};
};
