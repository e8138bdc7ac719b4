#include "qbclient/app/base/logging/AppLogViewerModel.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/system/SystemInfo.h"
#include "qbclient/core/system/VideoCard.h"
#include "qbclient/core/text/FormatByteSize.h"

#include "platform/File.h"
#include "platform/String.h"
#include "platform/System.h"
#include "platform/Unicode.h"

#include <pcre2posix.h>

#include <fstream>
#include <map>
#include <string>

namespace {

std::mutex g_providersLock;
std::map<std::string, AppLogReportProvider>& Providers()
{
    static std::map<std::string, AppLogReportProvider> providers;
    return providers;
}

}  // namespace

// ---- one compiled filter ----

class CAppLogViewerModel::CFilter {
public:
    explicit CFilter(const std::string& pattern) : m_compiled(regcomp(&m_regex, pattern.c_str(), 0) == 0) {}
    ~CFilter()
    {
        if (m_compiled)
            regfree(&m_regex);
    }
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    bool IsCompiled() const { return m_compiled; }
    bool Matches(const std::string& line) const { return regexec(&m_regex, line.c_str(), 0, nullptr, 0) == 0; }

private:
    regex_t m_regex{};
    bool m_compiled;
};

// ---- texts ----

CString BuildAppLogCutNotice(const CString& banner, const CString& logPath)
{
    return banner + u"* The log file has been truncated. The full log is available at \"" + logPath + u"\"" + u"\n" +
           u"********\n" + u"\n";
}

CString CutAppLogText(const CString& text, const CString& notice)
{
    const size_t bytes = static_cast<size_t>(text.GetLength()) * 2;
    if (bytes <= kAppLogViewMaxBytes)
        return text;
    const int cut = static_cast<int>((bytes - kAppLogViewMaxBytes) / 2);
    const int lineFeed = text.Find(u'\n', cut);
    const int tailStart = lineFeed < 0 ? text.GetLength() : lineFeed + 1;
    if (notice.GetLength() > tailStart)
        return text;
    return notice + text.Mid(tailStart);
}

CString FormatAppLogLineCount(const CString& lineCountTemplate, int lineCount)
{
    CString text = lineCountTemplate;
    text.Replace(u"{0}", CString(winx::Utf8ToUtf16(std::to_string(lineCount)).c_str()));
    return text;
}

int GetAppLogCopyStartLine(int lineCount)
{
    return lineCount > kAppLogCopyLines ? lineCount - kAppLogCopyLines : 0;
}

CString GetAppLogSaveName(const WORD version[4], int year, int month, int day)
{
    char name[96];
    std::snprintf(name, sizeof name, "Coralink_%u.%u.%u.%u_%04u%02u%02u.log", version[0], version[1], version[2],
                  version[3], static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day));
    return CString(winx::Utf8ToUtf16(name).c_str());
}

// ---- the report header ----

void SetAppLogReportProvider(const char* name, AppLogReportProvider provider)
{
    std::lock_guard<std::mutex> guard(g_providersLock);
    if (provider)
        Providers()[name] = std::move(provider);
    else
        Providers().erase(name);
}

AppLogReportFacts CollectAppLogReportFacts()
{
    AppLogReportFacts facts;
    facts.programVersion = Context::GetVersionText();
    facts.osVersion = GetOSVersionText(true);
    CVideoCardList cards;
    GetVideoCards(cards);
    FormatVideoCardReport(cards, facts.videoCards);
    FormatDateText(GetCurrentLocalDate(), facts.created);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        facts.memoryKnown = true;
        facts.privateBytes = memory.PrivateUsage;
    }
    std::map<std::string, AppLogReportProvider> providers;
    {
        std::lock_guard<std::mutex> guard(g_providersLock);
        providers = Providers();
    }
    for (const auto& [name, provider] : providers)
        provider(facts);
    return facts;
}

CString BuildAppLogReportHeader(const AppLogReportFacts& facts)
{
    CString header;
    header.AppendFormat(u"Quillbox for Windows %s\r\n", facts.programVersion.GetString());
    header.AppendFormat(u"OS: Windows %s\r\n", facts.osVersion.GetString());
    if (!facts.databaseName.IsEmpty())
        header.AppendFormat(u"User: %s\r\n", facts.databaseName.GetString());
    if (facts.memoryKnown) {
        CString size;
        FormatByteSize(size, facts.privateBytes, 0);
        header.AppendFormat(u"Memory: %s\r\n", size.GetString());
    }
    header += facts.videoCards;
    header.AppendFormat(u"Created: %s\r\n", facts.created.GetString());
    header += u"---\r\n";
    header.AppendFormat(u"Bootstrap info: %s\r\n", facts.bootstrapState.GetString());
    if (!facts.profilesXml.IsEmpty())
        header.AppendFormat(u"%s\r\n", facts.profilesXml.GetString());
    header += u"---\r\n";
    return header;
}

std::string BuildAppLogSaveBytes(const CString& header, const CString& text)
{
    return header.ToUtf8() + text.ToUtf8();
}

bool SaveAppLogReport(const CString& path, const CString& header, const CString& text)
{
    const std::string bytes = BuildAppLogSaveBytes(header, text);
    return winx::WriteWholeFileAtomically(path, bytes.data(), bytes.size());
}

// ---- the model ----

CAppLogViewerModel::CAppLogViewerModel(std::function<void()> requestFlush) : m_requestFlush(std::move(requestFlush)) {}

CAppLogViewerModel::~CAppLogViewerModel() = default;

bool CAppLogViewerModel::LoadFilters(const CString& databasesFolder)
{
    m_filters.clear();
    std::ifstream file((databasesFolder + u"/.applogfilter").ToUtf8(), std::ios::binary);
    for (std::string line; file && std::getline(file, line);) {
        if (line.empty())
            continue;
        auto filter = std::make_unique<CFilter>(line);
        if (filter->IsCompiled())
            m_filters.push_back(std::move(filter));
    }
    return !m_filters.empty();
}

bool CAppLogViewerModel::AcceptsLine(const CString& line) const
{
    if (m_filters.empty())
        return true;
    const std::string utf8 = line.ToUtf8();
    for (const auto& filter : m_filters) {
        if (filter->Matches(utf8))
            return true;
    }
    return false;
}

void CAppLogViewerModel::OnAppLogLine(const CString& line)
{
    if (!AcceptsLine(line))
        return;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pendingText += line + u"\r\n";
    }
    if (m_requestFlush)
        m_requestFlush();
}

CString CAppLogViewerModel::TakePendingText()
{
    std::lock_guard<std::mutex> guard(m_pendingLock);
    CString text = m_pendingText;
    m_pendingText.Empty();
    return text;
}
