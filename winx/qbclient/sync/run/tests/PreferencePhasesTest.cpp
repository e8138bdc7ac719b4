// The shortcuts and item styles phases against the stand-in service and a
// real note database: what a newer service entry stores, what a newer local
// list sends, what equal dates leave alone, and the refusals of bad entries.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/download/ItemStyles.h"
#include "qbclient/sync/download/ItemWriters.h"
#include "qbclient/sync/download/Shortcuts.h"
#include "qbclient/sync/download/StoredPreferences.h"
#include "qbclient/sync/run/PreferencePhases.h"


namespace {

using namespace accountsynctest;
using qbsync::CSyncItemStylesTask;
using qbsync::CSyncShortcutsTask;

constexpr const char* kNotebookGuid = "0b1e7c2a-1111-4000-8000-000000000001";
constexpr const char* kTagGuid = "0b1e7c2a-2222-4000-8000-00000000000a";
constexpr int64_t kServiceTime = 1700000000000;  // 2023-11-14, ms

double DateOf(int64_t milliseconds)
{
    double date = 0;
    TimestampToDate(milliseconds, date);
    return date;
}

class PreferencePhasesTest : public CAccountSyncTest {
protected:
    // What the account download stores of the service's preferences, through
    // its own writer.
    void StorePreferences(const std::map<std::string, std::vector<std::string>>& entries)
    {
        quillbox::orbis::Preferences preferences;
        preferences.__set_updateSequenceNum(7);
        preferences.__set_preferences(entries);
        qbsync::CSyncPreferencesWriterTask writer(&m_base, nullptr, preferences);
        ASSERT_TRUE(writer.Execute());
    }
    double ShortcutDate(AttrDict which) { return m_base.GetDate(Aid(AttrDict::SHORTCUT_ITEMS), Aid(which)); }
    std::vector<UINT> Shortcuts()
    {
        std::vector<UINT> targets;
        EXPECT_TRUE(m_base.GetShortcutTargets(targets));
        return targets;
    }
    UINT Notebook(const char* guid, const char16_t* name = u"Travel")
    {
        const GUID id = ParseGuid(std::string(guid ? guid : ""));
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name, guid ? &id : nullptr); });
    }
    UINT Tag(const char* guid, UINT color, UINT style)
    {
        const GUID id = ParseGuid(std::string(guid ? guid : ""));
        const UINT tag = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"tag", guid ? &id : nullptr); });
        EXPECT_TRUE(m_base.SetUInt(tag, Aid(AttrDict::ITEM_COLOR), color));
        EXPECT_TRUE(m_base.SetUInt(tag, Aid(AttrDict::ITEM_STYLE), style));
        return tag;
    }
    bool SetShortcuts(const std::vector<UINT>& targets, double date)
    {
        CTran tran(&m_base);
        return m_base.SetShortcutsInTran(tran, targets, date) && tran.Commit();
    }
    size_t UpdatePreferenceCalls() { return service.CallsOf("updatePreferences").size(); }
};

TEST_F(PreferencePhasesTest, ANewerServiceListIsStoredAndKeepsTheShortcutsTheServiceCannotKnow)
{
    const UINT notebook = Notebook(kNotebookGuid);
    // A note made offline: no GUID, so the received list cannot decide on it.
    const UINT offline = Create([&](CTran& t) { return m_base.CreateNote(t, u"offline", nullptr, 0); });
    ASSERT_TRUE(SetShortcuts({offline}, DateOf(kServiceTime - 60000)));
    ASSERT_TRUE(m_base.SetDate(Aid(AttrDict::SHORTCUT_ITEMS), Aid(AttrDict::DATE_RECEIVED), DateOf(kServiceTime - 60000)));
    StorePreferences({{"quillbox.shortcuts",
                       {"{\"updated\":" + std::to_string(kServiceTime) + "}", std::string("[\"Notebook\",\"") + kNotebookGuid + "\"]",
                        "[\"Trash\"]", "[\"Stack\",\"Projects\"]", "[\"note\",\"" + std::string(kNotebookGuid) + "\"]",
                        "not json"}}});

    CSyncShortcutsTask task(&m_base, nullptr);
    ASSERT_TRUE(task.RecvShortcuts());
    const UINT stack = m_base.FindShortcutStackByName(u"Projects");
    ASSERT_NE(stack, 0u);
    EXPECT_EQ(Shortcuts(), (std::vector<UINT>{offline, notebook, Aid(AttrDict::DELETED_NOTES), stack}));
    EXPECT_DOUBLE_EQ(ShortcutDate(AttrDict::DATE_UPDATED), DateOf(kServiceTime));
    EXPECT_DOUBLE_EQ(ShortcutDate(AttrDict::DATE_RECEIVED), DateOf(kServiceTime));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Updating 3 local shortcuts"));

    // The same list again is not newer; equal dates make no connection.
    ASSERT_TRUE(task.RecvShortcuts());
    EXPECT_TRUE(syncLog.AnyLineContains("server shortcuts are not newer than the local ones"));
    ASSERT_TRUE(task.SendShortcuts());
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(PreferencePhasesTest, ANewerLocalListIsSentAsOneEntry)
{
    const UINT notebook = Notebook(kNotebookGuid);
    const UINT unsynced = Notebook(nullptr, u"Unsynced");
    ASSERT_TRUE(SetShortcuts({notebook, unsynced, Aid(AttrDict::DELETED_NOTES)}, DateOf(kServiceTime)));
    ASSERT_TRUE(m_base.SetDate(Aid(AttrDict::SHORTCUT_ITEMS), Aid(AttrDict::DATE_RECEIVED), DateOf(kServiceTime - 1000)));
    // The service's older list is not applied.
    StorePreferences({{"quillbox.shortcuts", {"{\"updated\":" + std::to_string(kServiceTime - 5000) + "}"}}});

    CSyncShortcutsTask task(&m_base, nullptr);
    ASSERT_TRUE(task.RecvShortcuts());
    ASSERT_TRUE(task.SendShortcuts());
    ASSERT_EQ(UpdatePreferenceCalls(), 1u);
    EXPECT_EQ(service.PreferenceOf(kUserId, "quillbox.shortcuts"),
              (std::vector<std::string>{"{\"updated\":" + std::to_string(kServiceTime) + "}",
                                        std::string("[\"Notebook\",\"") + kNotebookGuid + "\"]", "[\"Trash\"]"}));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Uploading 2 shortcuts"));
    EXPECT_DOUBLE_EQ(ShortcutDate(AttrDict::DATE_RECEIVED), DateOf(kServiceTime));
    EXPECT_EQ(Shortcuts().size(), 3u);  // nothing stored by the older list

    // Sent once: the next run has nothing to send.
    ASSERT_TRUE(task.SendShortcuts());
    EXPECT_EQ(UpdatePreferenceCalls(), 1u);
}

TEST_F(PreferencePhasesTest, AFailedUploadLeavesTheListToBeSentAgain)
{
    ASSERT_TRUE(SetShortcuts({Aid(AttrDict::DELETED_NOTES)}, DateOf(kServiceTime)));
    service.InjectException("updatePreferences", [] {
        quillbox::orbis::OrbisSystemException failure;
        failure.errorCode = 1;
        throw failure;
    });
    CSyncShortcutsTask task(&m_base, nullptr);
    EXPECT_FALSE(task.SendShortcuts());
    EXPECT_EQ(ShortcutDate(AttrDict::DATE_RECEIVED), 0.0);
    EXPECT_TRUE(task.SendShortcuts());
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Uploading 1 shortcut"));
}

TEST_F(PreferencePhasesTest, AnEntryWithoutItsDateFailsThePhaseAndChangesNothing)
{
    const UINT notebook = Notebook(kNotebookGuid);
    ASSERT_TRUE(SetShortcuts({notebook}, DateOf(kServiceTime)));
    StorePreferences({{"quillbox.shortcuts", {"{\"when\":1}", "[\"Trash\"]"}},
                      {"quillbox.item.styles", {"{\"updated\":\"soon\"}"}}});
    CSyncShortcutsTask shortcuts(&m_base, nullptr);
    EXPECT_FALSE(shortcuts.RecvShortcuts());
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_ERROR, "Could not parse shortcuts received from the service"));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "[\"Trash\"]"));
    EXPECT_EQ(Shortcuts(), std::vector<UINT>{notebook});
    CSyncItemStylesTask styles(&m_base, nullptr);
    EXPECT_FALSE(styles.RecvItemStyles());
}

TEST_F(PreferencePhasesTest, ShortcutRecordsParseAndBuild)
{
    qbsync::SyncShortcut shortcut(&m_base);
    const struct {
        const char* json;
        bool parses;
    } cases[] = {
        {"[\"BusinessTrash\"]", true},
        {"[\"SavedSearch\",\"x\",\"y\"]", true},
        {"[\"note\",\"x\"]", false},  // names are case-sensitive
        {"[]", false},
        {"[5]", false},
        {"{\"Note\":1}", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcut.ParseJson(c.json), c.parses) << c.json;
    ASSERT_TRUE(shortcut.ParseJson("[\"Stack\",\"Caf\\u00e9\"]"));
    EXPECT_EQ(shortcut.ToJson(), "[\"Stack\",\"Caf\xc3\xa9\"]");

    qbsync::SyncShortcutList list(&m_base);
    ASSERT_TRUE(list.ParsePreference({"{\"updated\":0}"}));
    EXPECT_TRUE(list.m_shortcuts.empty());
    EXPECT_FALSE(list.ParsePreference({}));

    // A stack whose notebooks are all local is never sent.
    const UINT local = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Local"); },
                              [&](CTran&, CItem& item) {
                                  m_base.ModifyItemFlags(&item, Aid(AttrDict::FLAGS), 0, 0x2);
                                  item.SetTextAttr(Aid(AttrDict::NOTEBOOK_STACK), u"Home");
                              });
    ASSERT_NE(local, 0u);
    const UINT home = m_base.CreateShortcutStack(u"Home");
    EXPECT_TRUE(qbsync::IsLocalOnlyStack(m_base, home));
    EXPECT_FALSE(shortcut.FromItem(home));
}

TEST_F(PreferencePhasesTest, ANotebookShortcutOfAShareNamesTheLocalLinkedNotebook)
{
    constexpr const char* kShareGuid = "0b1e7c2a-5555-4000-8000-000000000005";
    const GUID share = ParseGuid(std::string(kShareGuid));
    const UINT linked = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Recipes"); },
                               [&](CTran&, CItem& item) {
                                   item.SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &share);
                               });
    StorePreferences({{"quillbox.shortcuts", {"{\"updated\":" + std::to_string(kServiceTime) + "}",
                                              std::string("[\"Notebook\",\"") + kShareGuid + "\"]"}}});
    CSyncShortcutsTask task(&m_base, nullptr);
    ASSERT_TRUE(task.RecvShortcuts());
    EXPECT_EQ(Shortcuts(), std::vector<UINT>{linked});

    // Sent back, the linked notebook is named by its share again.
    qbsync::SyncShortcut shortcut(&m_base);
    ASSERT_TRUE(shortcut.FromItem(linked));
    EXPECT_EQ(shortcut.ToJson(), std::string("[\"Notebook\",\"") + kShareGuid + "\"]");
}

TEST_F(PreferencePhasesTest, TagStylesAreSentAsColourTextAndStyleWords)
{
    Tag(kTagGuid, 255, 5);
    Tag(nullptr, 0x00FF00, 1);            // never uploaded: left out
    Tag("0b1e7c2a-3333-4000-8000-00000000000b", 0xFFFFFFFF, 0);  // unstyled: not selected
    ASSERT_TRUE(m_base.SetDate(m_base.GetBaseItemUid(), Aid(AttrDict::ITEM_STYLES_UPDATED), DateOf(kServiceTime)));

    CSyncItemStylesTask task(&m_base, nullptr);
    ASSERT_TRUE(task.RecvItemStyles());
    ASSERT_TRUE(task.SendItemStyles());
    EXPECT_EQ(service.PreferenceOf(kUserId, "quillbox.item.styles"),
              (std::vector<std::string>{"{\"updated\":" + std::to_string(kServiceTime) + "}",
                                        "{\"color\":\"#ff0000\",\"guid\":\"0B1E7C2A-2222-4000-8000-00000000000A\","
                                        "\"style\":[\"bold\",\"underline\"]}"}));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Uploading 1 item style"));
    EXPECT_DOUBLE_EQ(m_base.GetDate(m_base.GetBaseItemUid(), Aid(AttrDict::ITEM_STYLES_RECEIVED)),
                     DateOf(kServiceTime));
    EXPECT_EQ(Sql("SELECT count(*) FROM attrs WHERE (aid == " + std::to_string(Aid(AttrDict::ITEM_COLOR)) +
                  " OR aid == " + std::to_string(Aid(AttrDict::ITEM_STYLE)) + ") AND csn != 0;"),
              "0\n");

    // Equal dates: no connection.
    const size_t requests = service.Requests().size();
    ASSERT_TRUE(task.SendItemStyles());
    EXPECT_EQ(service.Requests().size(), requests);
}

TEST_F(PreferencePhasesTest, ReceivedStylesAreStoredPerItem)
{
    const UINT notebook = Notebook(kNotebookGuid);
    const UINT tag = Tag(kTagGuid, 0x123456, 0x8);
    StorePreferences({{"quillbox.item.styles",
                       {"{\"updated\":" + std::to_string(kServiceTime) + "}",
                        std::string("{\"guid\":\"") + kNotebookGuid + "\",\"color\":\"#FF8000\"}",
                        std::string("{\"guid\":\"") + kTagGuid + "\",\"color\":\"#ffffff\",\"style\":[\"BOLD\",\"Italic\",\"shadow\"]}",
                        "{\"guid\":\"0b1e7c2a-9999-4000-8000-000000000009\",\"color\":\"#000001\"}", "[1]"}}});

    CSyncItemStylesTask task(&m_base, nullptr);
    ASSERT_TRUE(task.RecvItemStyles());
    EXPECT_EQ(m_base.GetUInt(notebook, Aid(AttrDict::ITEM_COLOR)), 0x000080FFu);
    EXPECT_EQ(m_base.GetUInt(tag, Aid(AttrDict::ITEM_COLOR)), qbsync::kNoItemColor);
    EXPECT_EQ(m_base.GetUInt(tag, Aid(AttrDict::ITEM_STYLE)), 0x3u);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Updating 4 local item styles"));
    EXPECT_TRUE(syncLog.AnyLineContains("Failed to save item style: {\"guid\":\"0b1e7c2a-9999"));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_ERROR, "Failed to save item style: [1]"));

    CString word;
    EXPECT_TRUE(qbsync::ItemStyleNameFromBits(0x6, word));
    EXPECT_EQ(word, u"italic");
    EXPECT_FALSE(qbsync::ItemStyleNameFromBits(0x10, word));
}

TEST_F(PreferencePhasesTest, StoredPreferencesThatCannotBeReadAreNone)
{
    quillbox::orbis::Preferences preferences;
    EXPECT_FALSE(qbsync::LoadStoredPreferences(m_base, preferences));
    const char torn[] = "\x0d\x00\x02\x0b\x0f\x7f\xff\xff\xff";  // a map that claims far more than it holds
    ASSERT_TRUE(m_base.SetBlob(m_base.GetBaseItemUid(), Aid(AttrDict::ORBIS_PREFERENCES), torn, sizeof torn - 1));
    EXPECT_FALSE(qbsync::LoadStoredPreferences(m_base, preferences));
    EXPECT_TRUE(preferences.preferences.empty());
    StorePreferences({{"a", {"b"}}});
    ASSERT_TRUE(qbsync::LoadStoredPreferences(m_base, preferences));
    EXPECT_EQ(preferences.updateSequenceNum, 7);
    EXPECT_EQ(*qbsync::FindPreference(preferences, "a"), std::vector<std::string>{"b"});
}

}  // namespace
