// The account's bookkeeping on the base item, read back through the note
// database and, where the file itself must show it, through SQLite: sealed
// credentials, sync-state records, the time zone, import configurations,
// last used items and application data.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/File.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

using attrtest::CAttrTablesTest;

// Counts the commits the database reports.
class CCommitCounter : public CQBBase::ICallback {
public:
    void OnBaseTranCommitted(CTran*, DWORD) override { ++commits; }
    int commits = 0;
};

std::string Hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        const BYTE byte = static_cast<const BYTE*>(data)[i];
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

class AccountSettingsTest : public CAttrTablesTest {
protected:
    std::string AttrRows(AttrDict attr, const std::string& columns)
    {
        return Rows("SELECT " + columns + " FROM attrs WHERE uid = " + std::to_string(m_base.GetBaseItemUid()) +
                    " AND aid = " + std::to_string(Aid(attr)));
    }
    UINT ListMember(AttrDict list)
    {
        return Create([&](CTran& t) { return m_base.CreateItem(t, u"member", 0); },
                      [&](CTran& t, CItem& item) { t.AddLink(&item, Aid(list), 0xA0, Aid(list), true); });
    }
};

TEST_F(AccountSettingsTest, CredentialsAreSealedAndUnreadableElsewhere)
{
    ASSERT_TRUE(m_base.SetSyncPassword(u"correct horse"));
    ASSERT_TRUE(m_base.SetSyncUserName(u"ada@example.com"));
    const std::string stored = AttrRows(AttrDict::SYNC_PASSWORD, "hex(data)");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(Hex("correct horse", 13)), std::string::npos);
    EXPECT_EQ(stored.find(Hex(u"correct horse", 26)), std::string::npos);

    CString password;
    ASSERT_TRUE(m_base.GetSyncPassword(password));
    EXPECT_EQ(password, u"correct horse");
    CString name;
    ASSERT_TRUE(m_base.GetSyncUserName(name));
    EXPECT_EQ(name, u"ada@example.com");
    struct stat info {};
    ASSERT_EQ(::stat(winx::ToNativePath(winx::GetDataProtectionKeyPath().GetString()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // One byte of the sealed password changed in the file: it reads as absent.
    Commit([](CTran&) {});
    notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
    raw.Exec("UPDATE attrs SET data = substr(data, 1, 20) || (CASE WHEN substr(data, 21, 1) = x'00' THEN x'01' "
             "ELSE x'00' END) || substr(data, 22) WHERE uid = " +
             std::to_string(m_base.GetBaseItemUid()) + " AND aid = " + std::to_string(Aid(AttrDict::SYNC_PASSWORD)));
    Reopen();
    EXPECT_FALSE(m_base.GetSyncPassword(password));
    EXPECT_TRUE(password.IsEmpty());
    ASSERT_TRUE(m_base.GetSyncUserName(name));

    // Another key (another user's, or a new one): nothing opens.
    std::filesystem::remove(winx::ToNativePath(winx::GetDataProtectionKeyPath().GetString()));
    std::vector<BYTE> other;
    ASSERT_TRUE(winx::ProtectData("k", 1, other));
    EXPECT_FALSE(m_base.GetSyncUserName(name));

    // An empty value removes the attribute.
    ASSERT_TRUE(m_base.SetSyncPassword(u""));
    EXPECT_EQ(AttrRows(AttrDict::SYNC_PASSWORD, "count(*)"), "0");
}

TEST_F(AccountSettingsTest, AuthTokenIsSealedAndNeedsAnOpenDatabase)
{
    CTran tran(&m_base);
    ASSERT_TRUE(m_base.SetSyncXAuthTokenInTran(tran, std::string("S=s1:U=42:E=1\0x", 15)));
    ASSERT_TRUE(tran.Commit());
    std::string token;
    ASSERT_TRUE(m_base.GetAuthToken(token));
    EXPECT_EQ(token, std::string("S=s1:U=42:E=1\0x", 15));
    EXPECT_TRUE(m_base.HasAuthToken());
    CloseDatabase();
    EXPECT_FALSE(m_base.HasAuthToken());
    Open(0);
}

TEST_F(AccountSettingsTest, SyncStateRecordsAreBookkeepingNotChanges)
{
    CCommitCounter counter;
    ASSERT_TRUE(m_base.AddCallback(&counter));
    const std::vector<BYTE> record(144, 0x5A);
    ASSERT_TRUE(m_base.SetSyncState(record.data(), static_cast<UINT>(record.size())));
    ASSERT_TRUE(m_base.SetSyncState(record.data(), static_cast<UINT>(record.size())));
    EXPECT_EQ(counter.commits, 2);
    EXPECT_EQ(AttrRows(AttrDict::SYNC_STATE, "csn, length(data)"), "0|144");
    EXPECT_FALSE(m_base.HasUnsyncedChanges(m_base.GetBaseItemUid()));
    CBuffer read;
    ASSERT_TRUE(m_base.GetSyncState(read));
    EXPECT_EQ(read.GetSize(), 144u);

    // The save picks the setter by the target's list; a target in no list
    // is written nowhere and counts as saved.
    const UINT linked = ListMember(AttrDict::LINKED_NOTEBOOKS);
    const UINT workspace = ListMember(AttrDict::WORKSPACES);
    const UINT stray = ListMember(AttrDict::USERS);
    const int before = counter.commits;
    EXPECT_TRUE(m_base.SaveSyncStateOfTarget(stray, record.data(), 144));
    EXPECT_EQ(counter.commits, before);
    EXPECT_TRUE(m_base.SaveSyncStateOfTarget(linked, record.data(), 144));
    EXPECT_TRUE(m_base.SaveSyncStateOfTarget(workspace, record.data(), 144));
    EXPECT_TRUE(m_base.SaveSyncStateOfTarget(0xFFFFFFFF, record.data(), 144));
    // The linked notebook's and the workspace's records commit quietly.
    EXPECT_EQ(counter.commits, before + 1);
    EXPECT_TRUE(m_base.GetSyncStateData(linked, read) && read.GetSize() == 144);
    EXPECT_TRUE(m_base.GetSyncStateData(workspace, read) && read.GetSize() == 144);
    EXPECT_FALSE(m_base.GetSyncStateData(stray, read));
    EXPECT_TRUE(m_base.GetBusinessSyncState(read) && read.GetSize() == 144);
    EXPECT_FALSE(m_base.SetLinkedNotebookSyncState(0x7FFFFFF0, record.data(), 144));
    m_base.RemoveCallback(&counter);
}

TEST_F(AccountSettingsTest, TimeZoneRecordIsWrittenOnlyWhenItChanges)
{
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_TRUE(m_base.UpdateTimeZoneInfo());
    CBuffer stored;
    ASSERT_TRUE(m_base.GetBlob(m_base.GetBaseItemUid(), Aid(AttrDict::TIMEZONE_INFO), stored));
    ASSERT_EQ(stored.GetSize(), sizeof(TIME_ZONE_INFORMATION));
    TIME_ZONE_INFORMATION info{};
    std::memcpy(&info, stored.GetData(), sizeof(info));
    EXPECT_EQ(info.Bias, -60);
    EXPECT_EQ(info.DaylightBias, -60);
    EXPECT_EQ(info.StandardDate.wMonth, 10);
    EXPECT_EQ(info.StandardDate.wDay, 5);
    EXPECT_EQ(info.StandardDate.wDayOfWeek, 0);
    EXPECT_EQ(info.StandardDate.wHour, 3);
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    EXPECT_EQ(info.DaylightDate.wDay, 5);
    EXPECT_EQ(info.DaylightDate.wHour, 2);

    CCommitCounter counter;
    ASSERT_TRUE(m_base.AddCallback(&counter));
    EXPECT_FALSE(m_base.UpdateTimeZoneInfo());
    EXPECT_EQ(counter.commits, 0);
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_TRUE(m_base.UpdateTimeZoneInfo());
    EXPECT_EQ(counter.commits, 1);
    m_base.RemoveCallback(&counter);
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
}

TEST_F(AccountSettingsTest, ImportConfigurationsKeepTheirRoot)
{
    CXMLDocument folder;
    ASSERT_TRUE(folder.SetRoot(CXMLElement::Create(u"FolderImport")));
    folder.GetRoot()->AddChildElement(u"folder")->AddAttribute(u"path", u"/home/ada/inbox");
    CXMLDocument scan;
    ASSERT_TRUE(scan.SetRoot(CXMLElement::Create(u"ScanImport")));
    EXPECT_FALSE(m_base.SetFolderImportConfig(scan));
    EXPECT_EQ(AttrRows(AttrDict::FOLDERIMPORTCONFIG, "count(*)"), "0");
    ASSERT_TRUE(m_base.SetFolderImportConfig(folder));
    ASSERT_TRUE(m_base.SetScanImportConfig(scan));

    CXMLDocument read;
    ASSERT_TRUE(m_base.LoadFolderImportConfig(read));
    EXPECT_EQ(read.GetRoot()->GetChildElement(u"folder")->GetAttributeText(u"path"), u"/home/ada/inbox");
    EXPECT_TRUE(m_base.LoadScanImportConfig(read));
    // A stored text whose root was renamed is refused.
    Change(m_base.GetBaseItemUid(), [&](CTran&, CItem& base) {
        base.SetTextAttr(Aid(AttrDict::FOLDERIMPORTCONFIG), u"<Other/>");
    });
    EXPECT_FALSE(m_base.LoadFolderImportConfig(read));
}

TEST_F(AccountSettingsTest, LastUsedItemsAndUsage)
{
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"nb"); });
    EXPECT_FALSE(m_base.HasLastMode());
    {
        CTran tran(&m_base);
        EXPECT_TRUE(m_base.SetLastNoteInTran(tran, 0, 1));  // nothing to remove
        EXPECT_TRUE(m_base.SetLastModeInTran(tran, 0));
        ASSERT_TRUE(tran.Commit());
    }
    EXPECT_TRUE(m_base.HasLastMode());
    ASSERT_TRUE(m_base.SetLastNotebook(notebook, 2));
    EXPECT_EQ(m_base.GetLastNotebook(2), notebook);
    ASSERT_TRUE(m_base.SetClipNotebook(notebook));
    EXPECT_EQ(m_base.GetClipNotebook(), notebook);
    ASSERT_TRUE(m_base.SetClipNotebook(0));
    EXPECT_EQ(m_base.GetClipNotebook(), 0u);

    ASSERT_TRUE(m_base.SetUsageMetrics(7, 1234));
    UINT sessions = 0;
    UINT last = 0;
    EXPECT_TRUE(m_base.GetUsageMetrics(sessions, last));
    EXPECT_EQ(sessions, 7u);
    EXPECT_EQ(last, 1234u);

    // Opening has reset the accessible notebooks once (bit 0x100) and
    // marked the messaging-shared notes repaired (bit 0x200).
    EXPECT_EQ(m_base.GetBaseLocalFlags(), 0x300u);
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0, 0x300));
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0x100, 0));
    EXPECT_EQ(m_base.GetBaseLocalFlags(), 0x200u);
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0, 0));  // commits, changes nothing
}

TEST_F(AccountSettingsTest, ApplicationDataKeepsIndexesAndOrder)
{
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); });
    for (const char16_t* key : {u"a", u"b", u"c"})
        ASSERT_TRUE(m_base.SetAppData(note, key, u"v"));
    ASSERT_TRUE(m_base.SetAppData(note, u"b", nullptr));
    ASSERT_TRUE(m_base.SetAppData(note, u"d", u"w"));
    ASSERT_TRUE(m_base.SetAppData(note, u"a", u"changed"));
    EXPECT_EQ(Rows("SELECT afl >> 16 FROM attrs WHERE uid = " + std::to_string(note) +
                   " AND aid = " + std::to_string(Aid(AttrDict::APPDATA_KEY)) + " ORDER BY afl"),
              "1\n3\n4");
    CQBBase::TextMap map;
    ASSERT_TRUE(m_base.GetAppData(note, map));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map[u"a"], u"changed");
    CString value;
    EXPECT_TRUE(m_base.GetAppDataValue(note, u"d", value));
    EXPECT_EQ(value, u"w");
    EXPECT_FALSE(m_base.GetAppDataValue(note, u"D", value));

    // Classifications: the first of equal keys stays; other roots are refused.
    CQBBase::Utf8Map classes{{"x", "1"}};
    EXPECT_FALSE(CQBBase::ParseClassifications(classes, u"<other/>"));
    EXPECT_EQ(classes.size(), 1u);
    ASSERT_TRUE(CQBBase::ParseClassifications(
        classes, u"<classifications><classification><key>k</key><value>1</value></classification>"
                 u"<classification><key>k</key><value>2</value></classification>"
                 u"<classification><key>n</key></classification></classifications>"));
    EXPECT_EQ(classes, (CQBBase::Utf8Map{{"k", "1"}}));
    CString text;
    ASSERT_TRUE(CQBBase::BuildClassifications(text, {{"b", "2"}, {"a", "ä"}}));
    ASSERT_TRUE(CQBBase::ParseClassifications(classes, text));
    EXPECT_EQ(classes, (CQBBase::Utf8Map{{"a", "ä"}, {"b", "2"}}));
    ASSERT_TRUE(CQBBase::BuildClassifications(text, {}));
    EXPECT_FALSE(CQBBase::ParseClassifications(classes, text));
    EXPECT_TRUE(classes.empty());
}

}  // namespace
