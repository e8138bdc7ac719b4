// The user records of this computer in ".sessiondata": the enciphered file
// and its damaged forms, saving only what changed, the per-user key, the
// records the co-editing cache updates, and the editors' watermark.

#include "AccountTestFixture.h"

#include "qbclient/account/userinfo/UserInfoController.h"

#include "qbclient/app/base/program/ProgramTexts.h"

#include "qbclient/core/crypto/Rc2.h"
#include "qbclient/core/files/MemoryZip.h"
#include "qbclient/core/system/RegistryStore.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace accounttest;

namespace {

const SessionDataKey kTestKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const SessionDataKey kOtherKey = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

CString SessionPath()
{
    CString path;
    CUserInfoController::GetSessionDataPath(path);
    return path;
}

std::string ReadBytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const CString& path, const std::string& bytes)
{
    std::ofstream(path.ToUtf8(), std::ios::binary | std::ios::trunc) << bytes;
}

// A file's plain content enciphered under the test key.
std::string Encipher(std::string plain)
{
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    Rc2KeyTable table{};
    EXPECT_TRUE(Rc2SetKey(table, kTestKey.data(), 16, 1024));
    Rc2Encrypt(table, reinterpret_cast<BYTE*>(plain.data()), static_cast<UINT>(plain.size()));
    return plain;
}

std::string LengthPrefix(uint32_t length)
{
    return std::string{static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                       static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
}

class UserInfoControllerTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        std::filesystem::remove(SessionPath().ToUtf8());
    }
};

TEST_F(UserInfoControllerTest, RecordsSurviveASaveAndAFreshLoad)
{
    CSessionDataStore store(kTestKey);
    EXPECT_FALSE(store.Load(SessionPath()));
    CJSONObject* record = store.CreateRecord(u"127.0.0.1", u"alice");
    ASSERT_NE(record, nullptr);
    CSessionDataStore::SetUserId(*record, 1);
    CSessionDataStore::SetEmail(*record, u"alice@example.com");
    CSessionDataStore::SetPrivilege(*record, 3);
    CSessionDataStore::SetHash(*record, CString(std::u16string(80, u'a')));
    CSessionDataStore::SetShardId(*record, u"s1");
    CSessionDataStore::SetFullName(*record, u"");  // removes nothing that is there
    ASSERT_TRUE(store.Write(SessionPath()));

    struct stat info {};
    ASSERT_EQ(::stat(SessionPath().ToUtf8().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size % 8, 0);

    CSessionDataStore reread(kTestKey);
    ASSERT_TRUE(reread.Load(SessionPath()));
    CString userName;
    CJSONObject* found = reread.FindByEmail(u"127.0.0.1", u"alice@example.com", userName);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(userName, u"alice");
    EXPECT_EQ(reread.FindByUserId(u"127.0.0.1", 1), found);
    EXPECT_EQ(reread.FindByUserId(u"other.host", 1), nullptr);
    EXPECT_EQ(found->GetStringOrEmpty(u"privilege"), u"PREMIUM");
    EXPECT_EQ(found->GetValue(u"fullName"), nullptr);
    CString hash;
    EXPECT_TRUE(CSessionDataStore::GetHash(*found, hash));
    EXPECT_EQ(hash.GetLength(), 80);

    CSessionDataStore::SetPrivilege(*found, 4);
    EXPECT_EQ(found->GetValue(u"privilege"), nullptr);
    EXPECT_TRUE(reread.RemoveByUserId(u"127.0.0.1", 1));
    EXPECT_FALSE(reread.RemoveByUserName(u"127.0.0.1", u"alice"));
}

TEST_F(UserInfoControllerTest, AnEmptyTreeIsWrittenAsAnArchiveOfTheEmptyObject)
{
    CSessionDataStore store(kTestKey);
    ASSERT_TRUE(store.Write(SessionPath()));
    std::string file = ReadBytes(SessionPath());
    ASSERT_GE(file.size(), 8u);
    Rc2KeyTable table{};
    ASSERT_TRUE(Rc2SetKey(table, kTestKey.data(), 16, 1024));
    Rc2Decrypt(table, reinterpret_cast<BYTE*>(file.data()), static_cast<UINT>(file.size()));
    const auto* plain = reinterpret_cast<const unsigned char*>(file.data());
    const size_t length = plain[0] | plain[1] << 8 | plain[2] << 16 | static_cast<size_t>(plain[3]) << 24;
    ASSERT_LE(length + 4, file.size());
    EXPECT_LT(file.size() - (length + 4), 8u);
    std::string text;
    ASSERT_TRUE(ReadZipEntry(plain + 4, length, "UserInfo", 1 << 20, text));
    std::string expected;
    ASSERT_TRUE(store.ToText(expected));
    EXPECT_EQ(text, expected);
}

TEST_F(UserInfoControllerTest, DamagedFilesGiveEmptyRecords)
{
    std::string archive;
    ASSERT_TRUE(WriteSingleEntryZip("UserInfo", "{\"h\": {\"u\": {\"userId\": 7}}}", archive));
    const std::string good = Encipher(LengthPrefix(static_cast<uint32_t>(archive.size())) + archive);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"four bytes", Encipher("abcd").substr(0, 4)},
        {"a length past the end", Encipher(LengthPrefix(static_cast<uint32_t>(archive.size()) + 64) + archive)},
        {"no whole number of blocks", good + "x"},
        {"no zip archive", Encipher(LengthPrefix(12) + "not a zip!!!")},
        {"not JSON", [] {
             std::string bad;
             EXPECT_TRUE(WriteSingleEntryZip("UserInfo", "[1, 2]", bad));
             return Encipher(LengthPrefix(static_cast<uint32_t>(bad.size())) + bad);
         }()},
    };
    for (const auto& c : cases) {
        WriteBytes(SessionPath(), c.bytes);
        CSessionDataStore store(kTestKey);
        EXPECT_FALSE(store.Load(SessionPath())) << c.what;
        EXPECT_EQ(store.GetRoot().GetCount(), 0) << c.what;
    }
    WriteBytes(SessionPath(), good);
    CSessionDataStore store(kTestKey);
    EXPECT_TRUE(store.Load(SessionPath()));
    EXPECT_NE(store.FindByUserId(u"h", 7), nullptr);
    CSessionDataStore foreign(kOtherKey);
    EXPECT_FALSE(foreign.Load(SessionPath()));
    EXPECT_EQ(foreign.GetRoot().GetCount(), 0);
}

TEST_F(UserInfoControllerTest, AnUnchangedSaveWritesNothing)
{
    {
        CSessionDataStore store(kTestKey);
        CSessionDataStore::SetUserId(*store.CreateRecord(u"h", u"u"), 7);
        ASSERT_TRUE(store.Write(SessionPath()));
    }
    CSessionDataStore store(kTestKey);
    ASSERT_TRUE(store.Load(SessionPath()));
    std::filesystem::remove(SessionPath().ToUtf8());
    EXPECT_TRUE(store.Write(SessionPath()));
    EXPECT_TRUE(store.Write(SessionPath()));
    EXPECT_FALSE(std::filesystem::exists(SessionPath().ToUtf8()));
    // A change is written.
    CSessionDataStore::SetEmail(*store.FindByUserName(u"h", u"u"), u"u@example.com");
    EXPECT_TRUE(store.Write(SessionPath()));
    EXPECT_TRUE(std::filesystem::exists(SessionPath().ToUtf8()));
}

TEST_F(UserInfoControllerTest, TheKeyIsTheUsersOwnAndKeptSealed)
{
    SessionDataKey first{};
    SessionDataKey second{};
    ASSERT_TRUE(GetSessionDataKey(first));
    ASSERT_TRUE(GetSessionDataKey(second));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, SessionDataKey{});
    CRegistryStore settings;
    ASSERT_TRUE(settings.SetPath(kOptionsKeyPath));
    CString sealed;
    ASSERT_TRUE(settings.ReadString(sealed, u"SessionDataKey"));
    CString plainHex;
    for (BYTE byte : first)
        plainHex.AppendFormat(u"%02x", byte);
    EXPECT_LT(sealed.Find(plainHex), 0);
}

TEST_F(UserInfoControllerTest, TheCoEditingCacheUpdatesOnlyTheSignedInUsersRecord)
{
    ASSERT_TRUE(SignInAlice());
    {
        CUserInfoController controller;
        CJSONObject* record = controller.GetStore().CreateRecord(CString(service.Host().c_str()), u"alice");
        CSessionDataStore::SetUserId(*record, 1);
        ASSERT_EQ(controller.FindCurrentUserRecord(), record);

        controller.OnUserAvatarUpdated(2, u"https://pictures.example/bob.png");
        controller.OnUserAvatarUpdated(1, u"");
        controller.OnUserFullNameUpdated(2, u"Bob");
        CString stored;
        controller.GetStoredAvatar(stored);
        EXPECT_EQ(stored, u"");
        EXPECT_FALSE(std::filesystem::exists(SessionPath().ToUtf8()));

        controller.OnUserAvatarUpdated(1, u"https://pictures.example/alice.png");
        controller.OnUserFullNameUpdated(1, u"Alice Liddell");
        controller.GetStoredAvatar(stored);
        EXPECT_EQ(stored, u"https://pictures.example/alice.png");
        EXPECT_TRUE(std::filesystem::exists(SessionPath().ToUtf8()));

        CString formal;
        controller.GetFormalName(formal);
        EXPECT_EQ(formal, u"");
    }
    // The next controller reads what the last one kept.
    CUserInfoController controller;
    CString fullName;
    controller.GetStoredFullName(fullName);
    EXPECT_EQ(fullName, u"Alice Liddell");
}

TEST(UserInfoWatermarkTest, ShortensTheNameAndAddsThePhoneOrTheMailbox)
{
    const CString date = u"2026.12.18";
    const struct {
        const char16_t* name;
        const char16_t* phone;
        const char16_t* email;
        const char16_t* expected;
    } cases[] = {
        {u"abcdefghijklmnopqrstuvwxyz1234", u"13800001234", u"", u"abcdefghijklmnopqrstuvw...234 2026.12.18"},
        {u"Alice", u"42", u"", u"Alice42 2026.12.18"},
        {u"Bob Ross", u"", u"abcdefghijklmnopqrstuvwx@example.com", u"Bob Rossabcdefghijklmnop... 2026.12.18"},
        {u"Bob Ross", u"", u"no-at-sign", u"Bob Ross 2026.12.18"},
        {u"Christopher Robin", u"", u"cr@example.com", u"Christophe...cr 2026.12.18"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUserInfoController::MakeWatermarkText(c.name, c.phone, c.email, date), c.expected)
            << CString(c.name).ToUtf8();
}

}  // namespace
