#pragma once
// Options: the program-wide store of user settings.
//
// Every stored setting is one public member of this object, one registry
// value of the same name under the options key ("Software\Halvora
// Tamsu\Coralink" of the current user; the ink-note options in its sub-key
// "InkNote", window placements in "WindowPlacement") and one default. The
// object is built once at start-up: the machine-wide values the user lacks
// are copied into the user's key, every member takes its default, and the
// stored values are loaded. Readers read the members directly; a feature
// that changes one names the change to the options controller and saves
// (Save writes only values that differ from the stored ones).
//
// Each option is a row of the tables in OptionsTable.cpp: name, member,
// default, sub-key and how it is read and written. Most rows write their
// default back when the value is missing at load; the rows an administrator
// or other code sets are never written by Save. A stored value of another
// type (or a binary value of another length) counts as missing.
//
// The machine-wide values live in the HKEY_LOCAL_MACHINE hive of the same
// registry file, under the same path. The program only reads them: they are
// written by an installer or an administrator (and by tests, which seed them
// before the options are built).
//
// Threads: members may be read from any thread (see OptionValue.h); Load,
// Save and the other operations that walk the table take the object's lock,
// so two threads saving at once write one after the other.

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"  // WINDOWPLACEMENT
#include "qbclient/app/base/options/OptionValue.h"

#include <atomic>
#include <mutex>
#include <vector>

class CRegistryStore;

// One stored window placement; `valid` is set only when it was read or a
// window stored its placement, and only valid placements are saved.
struct COptionPlacement {
    WINDOWPLACEMENT placement{};
    bool valid = false;
};

// The pieces of `text` between any of the `delimiters`; empty pieces are
// dropped unless `keepEmpty`.
std::vector<CString> SplitString(const CString& text, const char16_t* delimiters, bool keepEmpty);

class Options {
public:
    // What a toolbar's stored item list was found to be at load.
    enum ToolbarState : DWORD {
        kToolbarNotStored = 0,      // the value could not be read
        kToolbarDefault = 1,        // stored and equal to the default list
        kToolbarCustomised = 2,     // stored and different (the member holds it)
    };

    // ---- Run-time state that is never stored ----
    // The flag word of the command-line switches of the process.
    COptionDword CmdLineFlags;
    ToolbarState MainFrameToolbarState = kToolbarNotStored;
    ToolbarState NoteInfoToolbarState = kToolbarNotStored;
    // The full-screen note view, with the pane switches from before it was
    // entered: Save stores those instead of the full-screen ones.
    bool NoteViewFullScreen = false;
    DWORD ShowLeftPaneBeforeFullScreen = 0;
    DWORD ShowNoteListBeforeFullScreen = 0;
    // The note-text extractor's search exclusions: bit 1 image, 2 ink and 4
    // PDF recognition data. Load sets the bits that the three "DontSearch"
    // options ask for and never clears one.
    COptionDword SearchExclusionMask;
    // XMLHTTP threads initialise COM single-threaded when set (no setting
    // turns it on yet).
    bool XmlHttpRequestApartmentThreaded = false;
    // The sticky-note window's placement: set while the program runs and
    // rescaled with the others, but neither loaded nor saved.
    COptionPlacement wpSingleStickyNoteViewPlacement;
    // Whether each web editor runs its newest downloaded package: set by
    // the options dialog for the running program only, never stored.
    std::atomic<bool> bUpdateToLatestCE{false};
    std::atomic<bool> bUpdateToLatestME{false};
    std::atomic<bool> bUpdateToLatestMindMap{false};
    std::atomic<bool> bUpdateToLatestSuperTemplate{false};

    // ---- Stored options ----
    // Session and service
    COptionString LastLogin;
    COptionString LastBootstrapInfo;
    COptionString LastClientVersion;
    COptionString SyncServiceUrl;
    COptionString ApplicationInstallationGuid;
    COptionString DefaultLoginUsername;
    COptionString DefaultLoginPassword;
    // The pass phrase of the local edition's ".notes" files; never logged.
    COptionString LocalEditionNotePassphrase;
    COptionString AccountContextKey;
    COptionString DefaultNewNoteType;
    // Service feature switches and the business home
    COptionDword EnablePublicShare;
    COptionDword HintedHasAttachment;
    COptionDword RTEHideRepairMenu;
    COptionDword RTEShowYdocAlert;
    COptionDword EnableGroups;
    COptionDword UpdateToGroups;
    COptionDword UseNewBusinessHomeURL;
    COptionDword HasVisitedBusinessHome;
    COptionString BusinessHomeBannerImageKey;
    // Main window, panes and appearance
    COptionDword ShowCustomFrame;
    COptionDword ShowLeftPane;
    COptionDword ShowLeftPaneSharing;
    COptionDword ShowNoteList;
    COptionDword ShowNotePane;
    COptionDword ShowMultiSelectView;
    COptionDword ShowAppLog;
    COptionDword ShowStatusBar;
    COptionDword ShowSyncStatus;
    COptionDword ShowTrayIcon;
    COptionDword ShowEULA;
    COptionDword ShowAccountEmail;
    COptionDword ShowAdvancedOptions;
    COptionDword LeftPaneWidth;
    COptionDword ListViewHeight;
    COptionDword ListViewWidth;
    COptionDword SnippetViewWidth;
    COptionDword ThumbnailViewWidth;
    COptionDword CardViewWidth;
    COptionString LastOptionsPage;
    COptionString UITheme;
    COptionString UIThemeFile;
    COptionDword EnableHardwareAcceleration2;
    COptionDword EnableSmoothScrolling;
    // Notes and editing
    COptionDword ClassicHTMLToolbar;
    COptionDword ShowPDFAsAttachments;
    COptionDword AllowImagesAsAttachments;
    COptionDword ShowNoteInfoCreatedDate;
    COptionDword ShowNoteInfoUpdatedDate;
    COptionDword ShowNoteInfoDateTime;
    COptionDword AlwaysShowFormattedDate;
    COptionDword ShowNoteFullWidth;
    COptionDword MarkDownPreviewMode;
    COptionDword ShowRteNoteDiffColor;
    COptionDword ShowNewNoteInANewWindow;
    COptionDword SetNewNoteFocusToTitle;
    COptionDword SetNewNoteTags;
    COptionDword AlwaysShowEditingToolbar;
    COptionDword RememberCryptPass;
    COptionDword NoteAutoSaveInterval;
    COptionDword FindInNoteMatchCase;
    COptionString DefaultEncryptionCipher;
    COptionDword OpenNoteLinksInWindow;
    COptionDword AutoFormatTextFlags;
    COptionDword SwapPasteAccelKeys;
    COptionString ApplicationLanguage;
    COptionString SpellCheckLanguages;
    COptionDword InstantSpellCheck;
    COptionString NoteFontFace;
    COptionDword NoteFontSize;
    COptionString NoteTitleFontFace;
    COptionDword NoteTitleFontSize;
    COptionDword NoteMergeOptions;
    COptionDword MindMapOutlineMode;
    COptionDword EnableRichLinks;
    COptionDword DisableBackgroundNoteSaving;
    COptionDword CopyNoteKeepDates;
    COptionDword CopyNoteKeepTags;
    COptionDword CopyNoteDeleteOriginal;
    // Note list, navigation, notebooks and tags
    COptionDword ShortcutsVisibility;
    COptionDword ModeAwareShortcutsBar;
    COptionDword AddShortcutsToEnd;
    COptionDword HideUnassignedTags;
    COptionDword AutoSelectChildTags;
    COptionDword EnsureSelectedItemVisible;
    COptionDword NoteListSortingCacheSize;
    COptionString LastViewConfig;
    COptionDword RecentNotebooksCount;
    COptionDword TagPickerPrefixSearch;
    COptionDword NotebookPickerPrefixSearch;
    COptionDword AutoCloseTagPicker;
    COptionDword ShowAllTagsInSearchInfoTagPicker;
    COptionDword MaxTagsViewTooltipNoteCount;
    COptionString WorkspaceSortColumn;
    COptionDword WorkspaceSortAscending;
    COptionDword WorkspaceGroupNotebooks;
    COptionString NBKSortColumn;
    COptionDword NBKSortAscending;
    COptionDword NBKGroupNotebooks;
    COptionString ShrSortColumn;
    COptionDword ShrSortAscending;
    COptionDword ShrGroupNotebooks;
    COptionDword ShowSharedByMe;
    COptionDword SpaceShortcuts;
    COptionDword SmartTagAutoRequestMaxCount;
    // Reminders
    COptionDword ShowReminders;
    COptionDword RemindersSortByDate;
    COptionDword RemindersShowUpcoming;
    COptionDword RemindersShowCompleted;
    // Search
    COptionDword ShowIndexableResourceSearchAlert;
    COptionDword ShowSearchInfo;
    COptionDword ShowAssistedSearch;
    COptionDword ShowOtherInstanceSearch;
    COptionDword SearchOnNoteUpdate;
    COptionDword ClearContextOnSearch;
    COptionDword SearchAsYouTypeDelay;
    COptionDword DontSearchImgRecoInfo;
    COptionDword DontSearchInkRecoInfo;
    COptionDword DontSearchPDFRecoInfo;
    COptionDword ShowSuggestionsOnCJKComposition;
    COptionDword EnableServiceSearch;
    COptionDword BusinessSearchEnabled;
    COptionDword BusinessSearchAsYouTypeDelay;
    COptionDword TASOptions;
    COptionDword MaxQuickSearchSuggestionCount;
    COptionDword MaxQuickSearchTooltipNoteCount;
    COptionDword MaxAssistedSearchTooltipNoteCount;
    // Sharing, contacts, clipping, capture and import
    COptionString EmailNoteTo;
    COptionDword EmailNoteCCMe;
    COptionDword CheckBusinessUsersUpdateCount;
    COptionDword BusinessUsersUpdateInterval;
    COptionDword StartQuillboxClipper;
    COptionDword SendToLinkInstalled;
    COptionDword Import35Options;
    COptionDword ShowClipNotifications;
    COptionDword ShowClipInANewWinodow;
    COptionDword LaunchMarkupAfterScreenshot;
    COptionString WebcamDeviceName;
    COptionDword AudioRecordingLevel;
    // Sync
    COptionDword SyncDelayAfterAPMResume;
    COptionDword SyncShortcuts;
    COptionDword SyncChangesOnExit;
    COptionDword EnableOnDemandSyncTMP;
    COptionDword EnableInstantSync;
    COptionDword InstantSyncDelayOverride;
    COptionDword InstantSyncDelay10xThreshold;
    COptionDword ServicePollingInterval;
    COptionDword LargeResourceThreshold;
    COptionDword DisableSyncNote;
    COptionDword DisableAutoSync;
    COptionDword EnableNoteContentResourcesDecoupling;
    COptionDword EnableIncompleteSync;
    COptionDword EnableConnectionsReuse;
    COptionDword DumpSyncExceptionBuffers;
    COptionDword HttpRequestBatchThresholdMB;
    COptionDword BaseLockTimeout;
    COptionDword LimitsUpdateDays;
    // Purge of note content while the user is idle
    COptionDword EnablePurgeNoteContent;
    COptionDword PurgeNoteContentUserIdleMinutes;
    COptionDword PurgeNoteContentThresholdDays;
    COptionDword PurgeNoteContentChunkSizeMB;
    COptionDword PurgeNoteResourceThresholdDays;
    // PIN lock
    COptionString LockHash;
    COptionDword DisablePINLock;
    COptionDword LockWhenWinLock;
    COptionDword LockWhenOnTray;
    COptionDword LockWhenOnIdle;
    COptionDword LockDelayPeriod;
    // Start-up, tray, updates and onboarding
    COptionDword LaunchOnWindowsStartup;
    COptionDword UpdateToPreReleaseVersion;
    COptionDword CheckForUpdatesAtLaunch;
    COptionDword ShowReengagementNotifications;
    COptionDword ShowFLEProgressMeter;
    COptionDword SuppressExploreAutoshow;
    COptionDword SuppressAllTourTips;
    // Global hot keys: the virtual-key code in the low byte, the modifiers in the
    // second (1 Alt, 2 Ctrl, 4 Shift, 8 Win)
    COptionDword HotkeyCreateNewNote;
    COptionDword HotkeyCreateNewStickyNote;
    COptionDword HotkeyFindInQuillbox;
    COptionDword HotkeyCaptureScreen;
    COptionDword HotkeyCopySelection;
    COptionDword HotkeyPasteClipboard;
    COptionDword HotkeyPINLock;
    // Related content of the open note
    COptionDword ShowContext;
    COptionDword ShowContextNotifications;
    COptionDword ExpandContext;
    COptionDword IncludeNotesInContext;
    COptionDword IncludeArticlesInContext;
    COptionDword IncludePeopleInContext;
    COptionDword DebugRelatedNotes;
    // Analytics, A/B tests and logging
    COptionDword ABTestingEnabled;
    COptionDword ABTestId;
    COptionDword ControlGroup;
    COptionDword UserSessionInterval;
    COptionDword UIOptions;
    COptionString GeneralAnalyticsClientID;
    COptionDword GeneralAnalyticsQATracking;
    COptionDword EnableGeneralAnalyticsReporting;
    COptionDword EnableGeneralAnalyticsEventLogging;
    COptionDword EnableCEFLogging;
    COptionDword EnableCEFLocalStorage;
    COptionDword EnableJavaScriptConsoleLogging;
    COptionDword EnableVerboseLogging;
    COptionDword LoggingLevel;
    // Printing and export
    COptionDword PrintOptions;
    COptionDword PrintAllPDFPages;
    COptionString ExportOptions;
    COptionDword LastExportType;
    COptionString LastExportFolder;
    // A byte count: stored as a DWORD, 0 or above 2,000,000,000 loads as
    // 2,000,000,000. Read at load, never saved.
    COptionQword ExportSplitSize;
    // Four margins, each 1.0 by default; stored as 32 bytes.
    double PrintPageMargins[4] = {1.0, 1.0, 1.0, 1.0};
    bool PrintPageMarginsValid = false;  // set by the defaults and by a successful read
    // Toolbars: ";"-separated item lists
    COptionString MainFrameToolbarConfig;
    COptionString NoteInfoToolbarConfig;
    COptionDword ShowMainFrameToolbarLabels;
    COptionDword ShowNoteFrameToolbarLabels;
    COptionDword ShowNoteInfoToolbarLabels;
    // Ink notes, in the sub-key "InkNote"; colours are 0x00BBGGRR
    COptionDword InkNotePaperColor;
    COptionDword InkNoteGridColor;
    COptionDword InkNoteGridHorizontalSpacing;
    COptionDword InkNoteGridVerticalSpacing;
    // Web editors
    COptionString CommonEditorPath;
    COptionString CommonEditorUrl;
    COptionString TemplatesBaseUrl;
    COptionDword EnableStrictMode;
    COptionDword MaxPreloadedEditors;
    COptionDword DisableRteCEWebSocket;
    COptionString MarkdownEditorTheme;
    COptionString MarkdownEditorPath;
    COptionString MarkdownEditorUrl;
    COptionDword MarkdownEditorMode;
    COptionString MindMapEditorPath;
    COptionString MindMapEditorUrl;
    COptionString MindMapNewFeaturesTips;
    COptionString OutlineNewFeaturesTips;
    COptionString SuperTemplatePath;
    COptionString SuperTemplateUrl;
    // Messaging
    COptionDword EnableMessaging;
    COptionDword EnableMyMessageMessaging;
    COptionDword EnableMessagingLogging;
    COptionDword EnableMessagingWebSocket;
    COptionDword ThreadListWidth;
    COptionDword MaxMessagesToLoad;
    COptionDword DebugMessaging;
    COptionString MyMessageWSSHost;
    COptionDword MyMessageListWidth;
    // Material library and in-app messages
    COptionDword MaterialTabAllShowStyle;
    COptionDword MaterialTabImageShowStyle;
    COptionDword MaterialTabWordShowStyle;
    COptionDword MaterialTabAudioShowStyle;
    COptionDword MaterialViewFirstShowDetials;
    COptionDword MaterialSort;
    COptionDword ShowInAppMessageEntrance;
    COptionDword ShowInAppMessageLibrary;
    // AI features
    COptionDword EnabledAIExperience;
    COptionDword AIExperienceVersion;
    COptionDword ApolloEnableAIInSuperNote;
    COptionDword ApolloEnableAIInMindmap;
    // Start-up: "KeepRunningInTray" is read and written on demand (below).

    // Window placements, in the sub-key "WindowPlacement" unless said.
    COptionPlacement MainFrameWindow;
    COptionPlacement SingleNoteView;
    COptionPlacement AppLogDlg;
    COptionPlacement WebCamDlg;
    COptionPlacement AssignTagsDlg;
    COptionPlacement EmailNoteDlg;
    COptionPlacement CopyNoteToNotebookDlg;
    COptionPlacement MoveNoteToNotebookDlg;
    COptionPlacement PrintPreviewView;
    COptionPlacement SendMessageViewPlacement2;
    COptionPlacement ShareNoteViewPlacement;
    COptionPlacement ShareWorkspaceViewPlacement;
    COptionPlacement ShareGroupspaceViewPlacement;
    COptionPlacement ContextBrowserViewPlacement;
    COptionPlacement OptionsViewDlgPlacement;
    COptionPlacement LinkedNotebooksDlgPlacement;
    COptionPlacement SelectLanguagesDlgPlacement;
    COptionPlacement wpReminderListDlgPlacement;
    COptionPlacement HistoryNoteView;
    // In the options key itself; written (empty) when missing at load, never
    // by Save.
    COptionPlacement wpGraphViewAuthorizationPage;

    // The default item lists of the two toolbars.
    static constexpr const char16_t* kMainToolbarDefaultList = u"Sync;PINLock";
    static constexpr const char16_t* kNoteInfoToolbarDefaultList = u"Print;MarkDownMode;Present;ShareNoteV;NoteInfo";

    // Copies the machine-wide values the user lacks into the user's key, sets
    // the defaults and loads the stored values from `registry`, which must
    // outlive the object.
    explicit Options(CRegistryStore& registry);
    // An object that holds the defaults only and never touches the registry
    // (Load and Save do nothing): what "restore defaults" compares with.
    struct DefaultsOnlyTag {};
    explicit Options(DefaultsOnlyTag);
    virtual ~Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Copies every value of HKEY_LOCAL_MACHINE\`path` (and of its sub-keys,
    // recursively) that HKEY_CURRENT_USER\`path` lacks; values the user has
    // are never overwritten.
    void CopyHKLM2HKCU(const CString& path);
    // The same for the options key (the registry store's path).
    void CopyMachineDefaults();
    // Every member to its default.
    void SetDefaults();
    // Reads every option, then runs the migrations (which end with a Save). A
    // missing value keeps the member's current value and, for most options,
    // is written with it.
    void Load();
    // Writes every saved option whose stored value differs, the valid
    // placements, and the 100 % copies of the sizes and placements.
    void Save();

    // "KeepRunningInTray": read from the options key, 1 (and written) when
    // missing. The tray program reads it as well.
    DWORD GetKeepRunningInTray();
    void SetKeepRunningInTray(DWORD value);
    // True only when "LaunchOnWindowsStartup" is stored and not 0; the member
    // is not consulted.
    bool GetLaunchOnWindowsStartup() const;
    // Writes the member LaunchOnWindowsStartup (when it differs).
    void SaveLaunchOnWindowsStartup();
    // Sets LastLogin and writes it at once (when it differs).
    void SetLastLogin(const CString& login);

    // ---- Migrations and the per-scale layout (OptionsMigration.cpp) ----
    // Sizes and placements are stored for the scale they were saved at
    // ("LastScaleFactor", absent meaning 100) with a copy converted to 100 %
    // in the sub-keys "x100" and "x100\WindowPlacement".
    void LoadScaledLayout();
    void SaveScaledLayout();
    // Builds LastViewConfig from the values of older versions when it is
    // empty.
    void MigrateViewConfig();
    // Records the toolbar states, adds the items newer versions brought,
    // deletes obsolete values and saves.
    void LoadToolbarConfigs();
    // The state of a toolbar list value (see ToolbarState); a customised list
    // is copied into `member`.
    ToolbarState ReadListValue(const char16_t* valueName, const char16_t* defaultList, COptionString& member);
    // Inserts `item` + ";" after `anchor` + ";", else appends ";" + `item`;
    // nothing when the item already occurs in the list.
    static void InsertListItemAfter(CString& list, const CString& anchor, const CString& item);
    // Inserts `item` + ";" before `anchor` + ";" (at the front for an empty
    // anchor). True when inserted or already present; false (nothing
    // changed) when the anchor is not followed by ";" anywhere.
    static bool InsertListItemBefore(CString& list, const CString& anchor, const CString& item);
    // Deletes `prefix` followed by each decimal number from first to last.
    void DeleteNumberedValues(const char16_t* prefix, int first, int last);

    // Null for the defaults-only object.
    CRegistryStore* GetRegistry() const { return m_registry; }

private:
    // Writes the saved rows of the table: those saved last, or the others.
    void WriteRows(bool lastRows);
    void DeleteObsoleteValues();

    CRegistryStore* m_registry;
    mutable std::recursive_mutex m_lock;
    bool m_loading = false;  // Load runs and has not yet converted the layout
};
