#pragma once
// Fixed texts that several subsystems share: names under which views and
// page delegates are registered, keys of the remote configuration and of
// settings records, the crash-submission value names, members of the user
// record, the announcement files of web-editor packages, the options' registry
// path, SQL of the offline cache, default note titles that the language
// library replaces, names of contact kinds and a few other constants.
//
// The constants are compile-time texts and need no start-up work. The few
// texts that change at run time (the five language-replaced defaults and two
// shared working texts) live in one CProgramTexts object that
// InitProgramStatics builds.

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// ---- Names of views, toasts and page delegates -----------------------------
inline constexpr char16_t kAccountBindPageDelegateName[] = u"AccountBindPageDelegate";
inline constexpr char16_t kCommEngineMessagePageDelegateName[] = u"CommEngineMessagePageDelegate";
inline constexpr char16_t kProgressToastName[] = u"ProgressToast";
inline constexpr char16_t kOcrToastName[] = u"OcrToast";

// ---- Keys of the remote feature configuration and of settings records ------
inline constexpr char16_t kAiExperienceConfigsKey[] = u"aiExperienceConfigs";
inline constexpr char16_t kAutoDownloadLimitKey[] = u"autoDownloadLimit";
inline constexpr char16_t kEnableFullSyncKey[] = u"enableFullSync";
inline constexpr char16_t kFullSyncMyWorkKey[] = u"fullSyncMyWork";
inline constexpr char16_t kFullSyncTeamSharedKey[] = u"fullSyncTeamShared";
inline constexpr char16_t kIncompleteSyncCounterKey[] = u"IncompleteSyncCounter";
inline constexpr char16_t kCookiesKey[] = u"cookies";

// ---- Crash and log submission at start-up -----------------------------------
// Base name of the session-end marker files ("AppState.0").
inline constexpr char16_t kAppStateMarkerName[] = u"AppState";
inline constexpr char16_t kFirstLaunchAfterInstallationValue[] = u"FirstLaunchAfterInstallation";
inline constexpr char16_t kLastSubmittedCrashValue[] = u"LastSubmittedCrash";
inline constexpr char16_t kLastSubmittedFileLockCrashValue[] = u"LastSubmittedFileLockCrash";

// ---- Members of the user record in JSON -------------------------------------
inline constexpr char16_t kUserAvatarMember[] = u"avatar";
inline constexpr char16_t kUserEmailMember[] = u"email";
inline constexpr char16_t kUserFullNameMember[] = u"fullName";
inline constexpr char16_t kUserHashMember[] = u"hash";
inline constexpr char16_t kUserPrivilegeMember[] = u"privilege";
inline constexpr char16_t kUserShardIdMember[] = u"shardId";
inline constexpr char16_t kUserIdMember[] = u"userId";

// ---- Announcement files of the newest web-editor packages -------------------
// Paths on the configured content host, fetched over HTTPS.
inline constexpr char16_t kSharedNoteEditorLatestPath[] = u"/ce/zav/internal/win/latest-url.txt";
inline constexpr char16_t kMarkdownEditorLatestPath[] = u"/ce/markdown/markdown-win-latest-url.txt";
inline constexpr char16_t kMindMapEditorLatestPath[] = u"/hv/mindmap/hv-mindmap-win-latest-url.txt";
inline constexpr char16_t kSuperTemplatesLatestPath[] = u"/hv/super-templates/super-templates-latest-url.txt";

// ---- Registry path of the options store (under HKEY_CURRENT_USER) -----------
inline constexpr char16_t kOptionsKeyPart1[] = u"Software";
inline constexpr char16_t kOptionsKeyPart2[] = u"Halvora Tamsu";
inline constexpr char16_t kOptionsKeyPart3[] = u"Coralink";
inline constexpr char16_t kOptionsKeyPath[] = u"Software\\Halvora Tamsu\\Coralink";

// ---- SQL of the offline cache -----------------------------------------------
// "{0}" is replaced before execution. The caller must build what it puts
// there from numbers and fixed SQL only, never from stored or outside text.
//
// Size of resources that are not downloaded automatically; "{0}" takes an
// additional condition.
inline constexpr char16_t kNotAutoDownloadedResourcesSql[] =
    u"\nSELECT R.uid, R.size, R.mime\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) \n"
    u" INNER JOIN notebook_attr AS NB ON N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != "
    u"0x10 AND R.mime_flag != 0x40) OR R.mime_flag IS NULL)\n WHERE NB.full_sync != 1 OR NB.full_sync IS NULL {0}\n";
// Size of incompletely synchronised notebooks; "{0}" takes a size in bytes
// written with "%u".
inline constexpr char16_t kIncompleteNotebooksSizeSql[] =
    u"\nSELECT NB.uid, R.uid, R.size\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) \n"
    u" INNER JOIN notebook_attr AS NB ON N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != "
    u"0x10 AND R.mime_flag != 0x40) OR R.mime_flag IS NULL) AND ( NB.full_sync != 1 OR NB.full_sync IS NULL )\n"
    u" WHERE R.mime != 'application/pdf' OR (R.mime = 'application/pdf' AND R.size < {0})\n";
// The size limit the offline cache passes: 100 MiB.
inline constexpr UINT kIncompleteNotebooksSizeLimit = 104857600;

// ---- Message boxes about the effect of moves on other people's access -------
// Registered in this order with the message-box controller under the group
// kMoveImpactMessageBoxGroup.
inline constexpr char16_t kMoveImpactMessageBoxGroup[] = u"Move";
inline constexpr const char16_t* kMoveImpactMessageBoxNames[] = {
    u"ImpactGainAccessNoteToNotebook",    u"ImpactLoseAccessNoteFromNotebook", u"ImpactBothAccessNote",
    u"ImpactGainAccessNoteToSpace",       u"ImpactLoseAccessNoteFromSpace",    u"ImpactGainAccessNotebookToSpace",
    u"ImpactLoseAccessNotebookFromSpace", u"ImpactBothAccessNotebook",         u"ImpactGainAccessMultiple",
    u"ImpactLoseAccessMultiple",          u"ImpactBothAccessMultiple",
};

// ---- Other constants --------------------------------------------------------
// Default of the summary controller's "cliper_source_list" setting.
inline constexpr char16_t kDefaultClipperSourceList[] = u"web.clip;web.clip7;widget.clip;tidepool";
// The multipart/form-data boundary of the material library's uploads.
inline constexpr char kMaterialUploadBoundary[] = "------------WZ0coVCc76blvhaJYnPZ1uuD";
// URL prefix tested by the classic editor's browser host.
inline constexpr char16_t kFileUrlPrefix[] = u"file:";
// Default agent name of update downloads (the downloader can replace it).
inline constexpr char16_t kDefaultUpdateAgentName[] = u"HVTS CL Windows/1";

// ---- Names of contact kinds -------------------------------------------------

// The name of a contact kind: 2 "SMS", 3 "Facebook", 4 "Email", 5 "Twitter",
// 6 "LinkedIn"; empty for any other code.
CString ContactKindName(int code);
// The code of a contact kind's name (exact comparison): the five names above,
// and "Google" and "Outlook", which are mail too (4). 0 for any other name.
int ContactKindFromName(std::u16string_view name);

// ---- Texts that change at run time ------------------------------------------

// String identifiers of the language library for the replaceable defaults.
enum class LanguageDefaultText : UINT {
    UntitledNote = 31012,  // "Untitled note"
    InkNote = 31008,       // "Ink note"
    SourceUrl = 31265,     // "SourceURL:"
    Author = 31266,        // "Author:"
    Map = 31267,           // "Map"
};

// A text that one owner writes and others read, on any thread.
class CSharedText {
public:
    CString Get() const;
    void Set(const CString& text);

private:
    mutable std::mutex m_mutex;
    CString m_text;
};

class CProgramTexts {
public:
    // The defaults start as their English texts.
    CProgramTexts();
    CProgramTexts(const CProgramTexts&) = delete;
    CProgramTexts& operator=(const CProgramTexts&) = delete;

    // The current text of a default (English until the language library
    // replaced it).
    CString Get(LanguageDefaultText which) const;
    // Replaces every default with the language library's string of its
    // identifier; a string the library does not have (empty) leaves the
    // current text.
    void ReplaceFromLanguage(const std::function<CString(UINT stringId)>& loadString);

    // The text of the current search, written by the search and read by the
    // search metrics.
    CSharedText& CurrentSearchText() { return m_currentSearch; }
    // The application-version text of exports ("1.x" once the export
    // controller exists).
    CSharedText& ExportAppVersionText() { return m_exportAppVersion; }

private:
    struct Entry {
        LanguageDefaultText id;
        CSharedText text;
    };
    Entry m_defaults[5];
    CSharedText m_currentSearch;
    CSharedText m_exportAppVersion;
};

// The program's texts; valid between InitProgramStatics and
// TermProgramStatics.
CProgramTexts& ProgramTexts();
