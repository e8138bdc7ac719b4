#include "qbclient/app/base/options/Options.h"

#include "qbclient/app/base/options/OptionsTable.h"
#include "qbclient/core/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace options_table;

namespace {

constexpr const char16_t* kKeyPath = u"Software\\Coralink Tests\\Options";

// Options of their own key, apart from the program's, starting empty.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKeyPath);
        ASSERT_TRUE(m_registry.SetPath(u"Software", u"Coralink Tests", u"Options"));
    }

    // The stored value's type, or REG_NONE when it is missing.
    static DWORD StoredType(const char16_t* name, const char16_t* subKey = nullptr, HKEY root = HKEY_CURRENT_USER)
    {
        CString path = kKeyPath;
        if (subKey)
            path = path + u"\\" + subKey;
        winx::CRegKey key;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS || key.QueryValue(name, type, data) != ERROR_SUCCESS)
            return REG_NONE;
        return type;
    }

    static void SetMachineValue(const CString& subPath, const char16_t* name, DWORD value)
    {
        winx::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, subPath.IsEmpty() ? CString(kKeyPath) : kKeyPath + (u"\\" + subPath)),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(name, value), ERROR_SUCCESS);
    }

    DWORD StoredDword(const char16_t* name, const char16_t* subKey = nullptr) const
    {
        DWORD value = 0xDEADBEEF;
        m_registry.ReadDword(value, name, subKey);
        return value;
    }

    CRegistryStore m_registry;
};

TEST(OptionsTableTest, EveryOptionHasOneRow)
{
    // 211 numbers (KeepRunningInTray, read on demand, and ExportSplitSize,
    // corrected at load, have no row), 44 texts, 20 placements.
    EXPECT_EQ(DwordRows().size(), 209u);
    EXPECT_EQ(StringRows().size(), 44u);
    EXPECT_EQ(PlacementRows().size(), 20u);
    std::set<CString> names;
    for (const DwordRow& row : DwordRows())
        EXPECT_TRUE(names.insert(row.name).second) << CString(row.name).ToUtf8();
    for (const StringRow& row : StringRows())
        EXPECT_TRUE(names.insert(row.name).second) << CString(row.name).ToUtf8();
    for (const PlacementRow& row : PlacementRows())
        EXPECT_TRUE(names.insert(row.name).second) << CString(row.name).ToUtf8();
    EXPECT_EQ(CString(DwordRows()[0].name), u"EnablePublicShare");
    EXPECT_EQ(CString(StringRows()[0].name), u"LastLogin");
}

TEST_F(OptionsTest, FirstStartStoresEveryDefaultThatIsWrittenBack)
{
    Options options(m_registry);

    int written = 0;
    for (const DwordRow& row : DwordRows()) {
        const bool writesDefault = !(row.flags & (kNoDefaultWrite | kNotLoaded));
        // Read without writing and never saved: stays missing. (The other
        // rows read without writing are stored by the save that ends loading.)
        const bool staysMissing = (row.flags & kNoDefaultWrite) && (row.flags & kNotSaved);
        if (writesDefault) {
            ++written;
            EXPECT_EQ(StoredDword(row.name, row.subKey), DWORD(options.*row.member)) << CString(row.name).ToUtf8();
        }
        if (staysMissing) {
            EXPECT_EQ(StoredType(row.name, row.subKey), REG_NONE) << CString(row.name).ToUtf8();
        }
    }
    for (const StringRow& row : StringRows()) {
        if (!(row.flags & (kNoDefaultWrite | kNotLoaded))) {
            ++written;
            CString stored;
            EXPECT_TRUE(m_registry.ReadString(stored, row.name, row.subKey)) << CString(row.name).ToUtf8();
            EXPECT_EQ(stored, (options.*row.member).Get()) << CString(row.name).ToUtf8();
        }
        if ((row.flags & kNoDefaultWrite) && (row.flags & kNotSaved)) {
            EXPECT_EQ(StoredType(row.name, row.subKey), REG_NONE) << CString(row.name).ToUtf8();
        }
    }
    EXPECT_GT(written, 200);

    // Defaults a reader relies on, and the special rows.
    EXPECT_EQ(options.ListViewHeight, 300u);
    EXPECT_EQ(options.HotkeyCreateNewNote, 0x34Eu);
    EXPECT_EQ(options.NoteMergeOptions, 0xFFFFFFFFu);
    EXPECT_EQ(options.InkNotePaperColor, 0xCCFFFFu);
    EXPECT_EQ(StoredDword(u"InkNoteGridVerticalSpacing", u"InkNote"), 32u);
    EXPECT_EQ(options.UITheme.Get(), u"default");
    EXPECT_EQ(options.ApplicationInstallationGuid.Get().GetLength(), 36);
    EXPECT_EQ(options.ExportSplitSize, 2000000000u);
    EXPECT_EQ(StoredType(u"ExportSplitSize"), REG_NONE);
    EXPECT_EQ(StoredType(u"PrintPageMargins"), REG_BINARY);
    EXPECT_EQ(StoredType(u"wpGraphViewAuthorizationPage"), REG_BINARY);  // written empty when missing
    EXPECT_EQ(StoredType(u"MainFrameWindow", u"WindowPlacement"), REG_NONE);  // no valid placement yet
    EXPECT_FALSE(options.MainFrameWindow.valid);
    EXPECT_EQ(StoredType(u"EnableOnDemandSyncTMP"), REG_DWORD);  // saved, never read
    EXPECT_EQ(StoredType(u"KeepRunningInTray"), REG_NONE);       // on demand only
}

TEST_F(OptionsTest, StoredValuesAreCorrectedAndMigratedAtLoad)
{
    struct Case {
        DWORD stored;
        ULONGLONG loaded;
    };
    for (const Case& c : {Case{0, 2000000000}, Case{3000000000u, 2000000000}, Case{1000, 1000}}) {
        ASSERT_TRUE(m_registry.WriteDword(c.stored, u"ExportSplitSize"));
        Options options(m_registry);
        EXPECT_EQ(options.ExportSplitSize, c.loaded) << c.stored;
    }

    ASSERT_TRUE(m_registry.WriteDword(3, u"MarkdownEditorMode"));
    ASSERT_TRUE(m_registry.WriteString(u"English", u"ApplicationLanguage"));
    ASSERT_TRUE(m_registry.WriteString(u"5.8.1", u"LastClientVersion"));
    ASSERT_TRUE(m_registry.WriteDword(0, u"ShowSearchInfo"));
    ASSERT_TRUE(m_registry.WriteString(u"4", u"ListViewHeight"));  // text under a number's name
    ASSERT_TRUE(m_registry.WriteDword(0, u"ShowNewNoteInNewWindow"));
    ASSERT_TRUE(m_registry.WriteString(u"legacy-id", u"GeneralAnalyticsUniqueID"));
    ASSERT_TRUE(m_registry.WriteDword(1, u"HideMyTags"));
    {
        Options options(m_registry);
        EXPECT_EQ(options.MarkdownEditorMode, 1u);
        EXPECT_EQ(options.ApplicationLanguage.Get(), u"en-US");
        EXPECT_EQ(options.ShowSearchInfo, 1u);
        EXPECT_EQ(options.ListViewHeight, 300u);
        EXPECT_EQ(StoredType(u"ListViewHeight"), REG_DWORD);
        EXPECT_EQ(options.ShowNewNoteInANewWindow, 0u);
        EXPECT_EQ(StoredType(u"ShowNewNoteInNewWindow"), REG_NONE);
        EXPECT_EQ(options.GeneralAnalyticsClientID.Get(), u"legacy-id");
        EXPECT_EQ(StoredType(u"GeneralAnalyticsUniqueID"), REG_NONE);
        EXPECT_EQ(StoredType(u"HideMyTags"), REG_NONE);
        options.Save();
        EXPECT_EQ(StoredDword(u"ShowNewNoteInANewWindow"), 0u);
    }

    ASSERT_TRUE(m_registry.WriteString(u"english", u"ApplicationLanguage"));
    ASSERT_TRUE(m_registry.WriteString(u"6.0", u"LastClientVersion"));
    ASSERT_TRUE(m_registry.WriteDword(0, u"ShowSearchInfo"));
    Options options(m_registry);
    EXPECT_EQ(options.ApplicationLanguage.Get(), u"english");
    EXPECT_EQ(options.ShowSearchInfo, 0u);
}

TEST_F(OptionsTest, MachineValuesFillWhatTheUserLacks)
{
    SetMachineValue(u"", u"ListViewHeight", 123);
    SetMachineValue(u"", u"ListViewWidth", 456);
    SetMachineValue(u"TrayApplet", u"Enabled", 1);
    SetMachineValue(u"AutoResponse", u"ConfirmDelete", 6);
    SetMachineValue(u"AutoResponse\\Deeper", u"X", 7);
    ASSERT_TRUE(m_registry.WriteDword(999, u"ListViewWidth"));

    Options options(m_registry);
    EXPECT_EQ(options.ListViewHeight, 123u);  // the machine's value wins over the built-in default
    EXPECT_EQ(options.ListViewWidth, 999u);   // the user's own is kept
    EXPECT_EQ(StoredDword(u"Enabled", u"TrayApplet"), 1u);
    EXPECT_EQ(StoredDword(u"ConfirmDelete", u"AutoResponse"), 6u);
    EXPECT_EQ(StoredDword(u"X", u"AutoResponse\\Deeper"), 7u);
    EXPECT_EQ(StoredDword(u"ListViewHeight", nullptr), 123u);
    EXPECT_EQ(StoredType(u"ListViewHeight", nullptr, HKEY_LOCAL_MACHINE), REG_DWORD);
}

TEST_F(OptionsTest, SaveWritesChangedMembersAndNeverTheFullScreenPanes)
{
    Options options(m_registry);
    options.LoggingLevel = 4;
    options.LastClientVersion = u"10.2.0.7";
    options.ShowLeftPane = 0;
    options.ShowNoteList = 0;
    options.ShowLeftPaneBeforeFullScreen = 1;
    options.ShowNoteListBeforeFullScreen = 0;
    options.NoteViewFullScreen = true;
    options.SyncServiceUrl = u"changed.example";  // never saved
    options.MainFrameWindow.placement.rcNormalPosition = RECT{10, 20, 300, 400};
    options.MainFrameWindow.valid = true;
    options.Save();

    EXPECT_EQ(StoredDword(u"ShowLeftPane"), 1u);
    EXPECT_EQ(StoredDword(u"ShowNoteList"), 0u);
    EXPECT_EQ(StoredType(u"MainFrameWindow", u"WindowPlacement"), REG_BINARY);
    Options reloaded(m_registry);
    EXPECT_EQ(reloaded.LoggingLevel, 4u);
    EXPECT_EQ(reloaded.LastClientVersion.Get(), u"10.2.0.7");
    EXPECT_TRUE(reloaded.SyncServiceUrl.IsEmpty());
    EXPECT_TRUE(reloaded.MainFrameWindow.valid);
    EXPECT_EQ(reloaded.MainFrameWindow.placement.rcNormalPosition.right, 300);

    // A second load keeps members whose values are missing.
    ASSERT_TRUE(m_registry.DeleteValue(u"LoggingLevel"));
    reloaded.Load();
    EXPECT_EQ(reloaded.LoggingLevel, 4u);
    reloaded.SetDefaults();
    EXPECT_EQ(reloaded.LoggingLevel, 2u);
}

TEST_F(OptionsTest, OnDemandValuesAndTheDefaultsOnlyObject)
{
    Options options(m_registry);
    EXPECT_EQ(options.GetKeepRunningInTray(), 1u);
    EXPECT_EQ(StoredDword(u"KeepRunningInTray"), 1u);
    options.SetKeepRunningInTray(0);
    EXPECT_EQ(options.GetKeepRunningInTray(), 0u);

    EXPECT_FALSE(options.GetLaunchOnWindowsStartup());  // stored 0 by the first load
    options.LaunchOnWindowsStartup = 1;
    EXPECT_FALSE(options.GetLaunchOnWindowsStartup());  // the member is not consulted
    options.SaveLaunchOnWindowsStartup();
    EXPECT_TRUE(options.GetLaunchOnWindowsStartup());

    options.SetLastLogin(u"ann");
    CString stored;
    EXPECT_TRUE(m_registry.ReadString(stored, u"LastLogin"));
    EXPECT_EQ(stored, u"ann");

    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
    Options defaults{Options::DefaultsOnlyTag{}};
    EXPECT_EQ(defaults.HotkeyPINLock, 0x34Cu);
    EXPECT_EQ(defaults.MainFrameToolbarConfig.Get(), u"Sync;PINLock");
    defaults.Save();
    EXPECT_EQ(defaults.GetRegistry(), nullptr);
    winx::CRegKey key;
    EXPECT_NE(key.Open(HKEY_CURRENT_USER, kKeyPath, KEY_READ), ERROR_SUCCESS);
}

TEST_F(OptionsTest, WorkerThreadsReadWhileTheUserInterfaceWrites)
{
    Options options(m_registry);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const CString theme = options.UITheme;
            const DWORD size = options.NoteFontSize;
            if ((theme != u"default" && theme != u"a-much-longer-theme-name-than-the-default") ||
                (size != 10 && size != 14))
                ++unexpected;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        options.UITheme = (i % 2) ? u"default" : u"a-much-longer-theme-name-than-the-default";
        options.NoteFontSize = (i % 2) ? 10 : 14;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
