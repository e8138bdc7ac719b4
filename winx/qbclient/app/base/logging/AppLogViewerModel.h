#pragma once
// What the application log viewer shows and hands out, apart from its
// window: the filters of the ".applogfilter" file, which live lines pass,
// the lines waiting for the window's thread, the text loaded from the log
// file (cut to its last 1,048,576 bytes of UTF-16 behind a notice), the
// line count text, the report header of copies and saves, the range of the
// last 40 lines, the default save name and the saved bytes.

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The most UTF-16 text, in bytes, loaded from the log file.
inline constexpr size_t kAppLogViewMaxBytes = 1048576;
// Lines copied when nothing is selected.
inline constexpr int kAppLogCopyLines = 40;

// The text shown for the log file's text: the whole text when it fits;
// otherwise the notice followed by the tail that starts after the first
// line feed behind the cut point (no line feed: an empty tail). When the
// notice is longer than the text it replaces, the whole text.
CString CutAppLogText(const CString& text, const CString& notice);
// The notice of a cut log: the banner, the truncation sentence with the
// file's path, then "********".
CString BuildAppLogCutNotice(const CString& banner, const CString& logPath);

// "{0}" of the template replaced by the count.
CString FormatAppLogLineCount(const CString& lineCountTemplate, int lineCount);

// The first line of the copy of the last lines: line count - 40, or 0.
int GetAppLogCopyStartLine(int lineCount);

// "Coralink_<a>.<b>.<c>.<d>_<yyyymmdd>.log".
CString GetAppLogSaveName(const WORD version[4], int year, int month, int day);

// The facts of the report header. The note database and the bootstrap
// profiles live above this library: their owners fill their facts through
// registered providers.
struct AppLogReportFacts {
    CString programVersion;
    CString osVersion;
    CString databaseName;  // empty while no note database is open
    bool memoryKnown = false;
    ULONGLONG privateBytes = 0;
    CString videoCards;    // the cards' report lines, CR LF ended
    CString created;
    CString bootstrapState;
    CString profilesXml;   // empty when the profiles give no document
};
using AppLogReportProvider = std::function<void(AppLogReportFacts& facts)>;
// Registers a provider under a name (an empty function removes it).
void SetAppLogReportProvider(const char* name, AppLogReportProvider provider);
// The program's own facts, then every provider's.
AppLogReportFacts CollectAppLogReportFacts();
CString BuildAppLogReportHeader(const AppLogReportFacts& facts);

// The bytes a save writes: the header and the text, UTF-8 without BOM.
std::string BuildAppLogSaveBytes(const CString& header, const CString& text);
// Writes them through a temporary file that replaces the target at once; a
// failure leaves an existing file as it was.
[[nodiscard]] bool SaveAppLogReport(const CString& path, const CString& header, const CString& text);

class CAppLogViewerModel {
public:
    // `requestFlush` asks the window's thread to show the pending text (the
    // viewer's timer 1); it is called on the writing thread.
    explicit CAppLogViewerModel(std::function<void()> requestFlush);
    ~CAppLogViewerModel();
    CAppLogViewerModel(const CAppLogViewerModel&) = delete;
    CAppLogViewerModel& operator=(const CAppLogViewerModel&) = delete;

    // Reads "<databasesFolder>/.applogfilter": one pattern a line, empty
    // lines skipped, a pattern that does not compile dropped. True when at
    // least one filter is loaded.
    bool LoadFilters(const CString& databasesFolder);
    bool HasFilters() const { return !m_filters.empty(); }
    // Whether a live line is shown: no filters, or one matches anywhere.
    bool AcceptsLine(const CString& line) const;

    // A line the log wrote, on any thread: kept with CR LF when accepted,
    // and the window's thread asked to show it.
    void OnAppLogLine(const CString& line);
    // The lines kept so far, emptied (on the window's thread).
    CString TakePendingText();

private:
    class CFilter;
    std::vector<std::unique_ptr<CFilter>> m_filters;
    std::function<void()> m_requestFlush;
    std::mutex m_pendingLock;
    CString m_pendingText;
};
