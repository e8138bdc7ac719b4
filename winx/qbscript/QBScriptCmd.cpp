#include "qbscript/QBScriptCmd.h"

#include "qbclient/app/base/identity/VersionInfo.h"

#include "platform/Resources.h"
#include "platform/System.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifndef QBSCRIPT_BUILD_TIME
#define QBSCRIPT_BUILD_TIME __DATE__ " " __TIME__
#endif

namespace {

constexpr const char16_t* kBlanks = u" \t\r\n\v\f";
// Read at most this many characters of a line; the rest stays unread.
constexpr size_t kMaxStdinLine = 2047;
constexpr const char* kDefaultCopyright = "Copyright (c) Halvora Tamsu. All rights reserved.";

void WriteLines(std::initializer_list<const char*> lines)
{
    for (const char* line : lines) {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
    }
}

}  // namespace

CQBScriptCmd::~CQBScriptCmd()
{
    // Release and close the per-database mutex (the destructor of the mutex
    // object gives up a held lock too; named here for the order).
    m_databaseMutex.Close();
}

void CQBScriptCmd::ReportError(const char16_t* text) const
{
    if (m_errors)
        m_errors->Print(text);
}

void CQBScriptCmd::InvalidParameter(const CString& value) const
{
    ReportErrorF(u"Invalid parameter: \"%s\"", value);
}

void CQBScriptCmd::UnexpectedParameter(const CString& argument) const
{
    ReportErrorF(u"Unexpected parameter: \"%s\"", argument);
}

void CQBScriptCmd::UnknownOptions(const CString& argument) const
{
    ReportErrorF(u"Unknown options: \"%s\"", argument);
}

bool CQBScriptCmd::KnowsOption(char16_t letter) const
{
    if (letter == u'u' || letter == u'p' || letter == u'd')
        return true;
    for (const char16_t* own = OwnOptionLetters(); *own; ++own) {
        if (*own == letter)
            return true;
    }
    return false;
}

bool CQBScriptCmd::SetOption(char16_t letter, const CString& value)
{
    if (letter == u'u')
        m_userName = value;
    else if (letter == u'p')
        m_password = value;
    else if (letter == u'd')
        m_databaseFileName = value;
    return true;
}

bool CQBScriptCmd::ParseOptions(ScriptArguments& arguments)
{
    char16_t pending = 0;
    CString argument;
    while (arguments.NextArgument(argument)) {
        CString value;
        char16_t letter = pending;
        if (pending) {
            value = argument;
            pending = 0;
        } else {
            if (argument.IsEmpty() || (argument[0] != u'/' && argument[0] != u'-')) {
                UnexpectedParameter(argument);
                return false;
            }
            letter = argument.GetLength() > 1 ? argument[1] : 0;
            if (letter == u'?') {
                PrintUsage();
                return false;
            }
            if (letter == 0 || !KnowsOption(letter)) {
                UnknownOptions(argument);
                return false;
            }
            if (argument.GetLength() == 2) {
                pending = letter;
                continue;
            }
            value = argument.Mid(2);
            value.TrimLeft(kBlanks);
        }
        if (!SetOption(letter, value))
            return false;
    }
    // An option still waiting for its value keeps its earlier value.
    return true;
}

void CQBScriptCmd::PrintCommandUsage(std::initializer_list<const char*> lines)
{
    WriteLines(lines);
    WriteLines({
        "  /u username - user name if not the same as database file name.",
        "  /p password - user password to confirm Quillbox service access.",
        "  /d database - database file name if user name is not specified.",
        "  ",
        "If both database file name and user name are not specified, last login name is used and",
        "if there is none, USERNAME environment variable value is used as a user name.",
        "  ",
    });
    std::fflush(stdout);
}

void PrintGeneralUsage()
{
    WriteLines({
        "",
        "Usage: QBScript <command> [options]",
        "",
        "Commands:",
        "",
        "  createNote     - creates note from the specified file or url",
        "  importNotes    - imports notes from the specified export file or url",
        "  showNotes      - displays specified notes in the Quillbox window",
        "  printNotes     - prints specified notes from the Quillbox window",
        "  exportNotes    - exports specified notes into a file",
        "  createNotebook - creates a notebook",
        "  listNotebooks  - lists specified notebooks to standard output",
        "  syncDatabase   - synchronizes database to the service",
        "",
        "Type \"QBScript <command> /?\" to get command specific help.",
        "",
        "@filename - specifies response file name contaning options one per line.",
        "",
        "Command line options that follow the response file name override",
        "options specified in the response file.",
        "",
    });
    std::fflush(stdout);
}

namespace {

// The fixed file version as "major.minor.build.revision"; empty without a
// version block.
CString FixedVersionText(const CVerInfo& version)
{
    const VS_FIXEDFILEINFO* fixed = version.GetFixedInfo();
    CString text;
    if (fixed)
        text.Format(u"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    return text;
}

}  // namespace

void PrintScriptBanner()
{
    const CVerInfo& version = CVerInfo::Instance();
    CString versionText = FixedVersionText(version);
    if (versionText.IsEmpty())
        versionText = u"4.0";
    CString copyright;
    if (!version.GetString(u"LegalCopyright", copyright))
        copyright = CString(kDefaultCopyright);
    const std::string banner = "ZIVovedu " + versionText.ToUtf8() + ", built on " + QBSCRIPT_BUILD_TIME + "\n" +
                               copyright.ToUtf8() + "\n";
    std::fputs(banner.c_str(), stdout);
    std::fflush(stdout);
}

CString BuildScriptUserAgent()
{
    CString agent(u"ZIVovedu Windows");
    const CVerInfo& version = CVerInfo::Instance();
    CString revision;
    if (!version.GetString(u"SvnRevision", revision))
        revision = FixedVersionText(version);
    if (!revision.IsEmpty())
        agent += u"/" + revision;
    agent += u";";
    OSVERSIONINFOEXW os{};
    os.dwOSVersionInfoSize = sizeof os;
    if (GetVersionExW(&os)) {
        CString system;
        system.Format(u" Windows/%u.%u.%u", os.dwMajorVersion, os.dwMinorVersion, os.dwBuildNumber);
        const CString servicePack(os.szCSDVersion);
        if (!servicePack.IsEmpty())
            system += u" " + servicePack;
        agent += system + u";";
    }
    return agent;
}

bool ReadStdinLine(CString& out)
{
    out.Empty();
    std::string line;
    int ch = 0;
    while (line.size() < kMaxStdinLine && (ch = std::fgetc(stdin)) != EOF && ch != '\n')
        line += static_cast<char>(ch);
    if (line.empty() && ch == EOF)
        return false;
    out = CString(std::string_view(line));
    out.Remove(u'\r');
    out.Trim(kBlanks);
    return !out.IsEmpty();
}

CString ReadStdinText()
{
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
        text.append(chunk, n);
    return CString(std::string_view(text));
}

void WriteStdout(const CString& text)
{
    const std::string bytes = text.ToUtf8();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}
