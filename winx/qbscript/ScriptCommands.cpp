#include "qbscript/ScriptCommands.h"

#include "qbscript/QBScript.h"
#include "qbscript/ScriptNoteBuilder.h"
#include "qbscript/ScriptNotebookHelper.h"

#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <functional>

namespace {

constexpr int kMaxFileUrlLength = 2084;
constexpr DWORD kMaxAttachmentPath = 260;

// Checks a value with one of the service's name rules; false after the
// message, formatted with the value and the rule's text.
bool CheckLimit(const CQBScriptCmd& command, int (*rule)(const CString&), const char16_t* message, const CString& value)
{
    const int result = rule(value);
    if (result == LIMITS_VALID)
        return true;
    command.ReportErrorF(message, value, CLimitsValidator::GetResultText(result));
    return false;
}

bool CheckNotebookName(const CQBScriptCmd& command, const CString& value)
{
    return CheckLimit(command, CLimitsValidator::ValidateNotebookName, u"Invalid notebook name: \"%s\", error: %s", value);
}

bool CheckQuery(const CQBScriptCmd& command, const CString& value)
{
    return CheckLimit(command, CLimitsValidator::ValidateSearchQuery, u"Invalid query: \"%s\", error: %s", value);
}

// The files of a mask ("*.png", "notes/report?.pdf"): every match that is
// not a folder, as a full path. False after the mask's message.
bool ExpandAttachmentMask(const CQBScriptCmd& command, const CString& mask, std::vector<CString>& out)
{
    char16_t folder[kMaxAttachmentPath] = {};
    CString maskFolder(mask);
    RemoveFileSpec(maskFolder);
    if (maskFolder.IsEmpty())
        maskFolder = u".";
    const DWORD folderLength = GetFullPathNameW(maskFolder.GetString(), kMaxAttachmentPath, folder, nullptr);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(mask.GetString(), &found);
    if (search == INVALID_HANDLE_VALUE || folderLength == 0 || folderLength >= kMaxAttachmentPath) {
        const DWORD error = GetLastError();
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        command.ReportErrorF(u"Invalid file attachment: \"%s\", error: %s", mask, winx::GetSystemErrorMessage(error));
        return false;
    }
    size_t added = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        CString path(folder);
        AppendPathComponent(path, found.cFileName);
        if (path.GetLength() >= static_cast<int>(kMaxAttachmentPath))
            continue;
        out.push_back(path);
        ++added;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (added == 0) {
        command.ReportErrorF(u"No files matching a mask: \"%s\", error: %s", mask,
                             winx::GetSystemErrorMessage(ERROR_FILE_NOT_FOUND));
        return false;
    }
    return true;
}

// "/t": one of the notebook type texts.
bool SetNotebookType(const CQBScriptCmd& command, const CString& value, int& type)
{
    const int parsed = ParseScriptNotebookType(value);
    if (parsed < 0) {
        command.ReportErrorF(u"Invalid notebook type: \"%s\"", value);
        return false;
    }
    type = parsed;
    return true;
}

}  // namespace

// "/s" (a source to read notes from), "/n" and "/b" (the notebook to put
// them in; "/b" makes it a business notebook) of createNote and importNotes.
static bool SetTargetOption(const CQBScriptCmd& command, char16_t letter, const CString& value, CString& source,
                            CString& notebook, int& type)
{
    if (letter == u's')
        return ValidateImportSource(command, value, source);
    if (!CheckNotebookName(command, value))
        return false;
    if (letter == u'b')
        type = kScriptNotebookBusiness;
    notebook = value;
    return true;
}

bool ValidateImportSource(const CQBScriptCmd& command, const CString& value, CString& out)
{
    if (IsHttpUrl(value)) {
        out = value;
        return true;
    }
    CString path(value);
    if (value.GetLength() >= 7 && value.Left(7).CompareNoCase(u"file://") == 0) {
        CString unescaped = GetUrlUnescaped(value);
        if (unescaped.GetLength() >= kMaxFileUrlLength || unescaped.GetLength() < 7) {
            command.ReportErrorF(u"Error in file spec: \"%s\"", value);
            return false;
        }
        path = unescaped.Mid(7);
        // "file:///C:/x" names "C:/x"; here an absolute path keeps its slash.
        if (path.GetLength() > 2 && path[0] == u'/' && path[2] == u':')
            path = path.Mid(1);
    }
    if (!FileExists(path.GetString())) {
        command.ReportErrorF(u"File does not exists: \"%s\"", path);
        return false;
    }
    out = path;
    return true;
}

// ---- the common frame ----

bool CQBScriptDatabaseCmd::RunOnDatabase(bool create, const std::function<bool(CQBScript&)>& operation)
{
    CQBBase base;
    if (!OpenScriptDatabase(*this, base, create))
        return false;
    bool result = false;
    {
        CQBScript script(base, Errors());
        result = operation(script);
    }
    base.Close();
    return result;
}

// ---- createNotebook ----

bool CQBScriptCreateNotebook::SetOption(char16_t letter, const CString& value)
{
    if (letter == u'n') {
        if (!CheckNotebookName(*this, value))
            return false;
        m_name = value;
        return true;
    }
    if (letter == u't')
        return SetNotebookType(*this, value, m_type);
    return CQBScriptCmd::SetOption(letter, value);
}

void CQBScriptCreateNotebook::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript createNotebook [options]",
        "",
        "Options:",
        "",
        "  /n notebook - name of the notebook to create. If omitted, the notebook name is read from standard input.",
        "  /t {local|synced|business} - type of the notebook to create. If omitted, creates a personal "
        "synchronized notebook.",
    });
}

bool CQBScriptCreateNotebook::Execute()
{
    if (m_name.IsEmpty() && (!ReadStdinLine(m_name) || !CheckNotebookName(*this, m_name)))
        return false;
    return RunOnDatabase(false, [&](CQBScript& script) {
        // Every notebook the tool creates is one of the account's team.
        return script.CreateNotebook(m_name, m_type == kScriptNotebookSynced ? kScriptNotebookBusiness : m_type);
    });
}

// ---- listNotebooks ----

bool CQBScriptListNotebooks::SetOption(char16_t letter, const CString& value)
{
    if (letter == u't')
        return SetNotebookType(*this, value, m_typeFilter);
    return CQBScriptCmd::SetOption(letter, value);
}

void CQBScriptListNotebooks::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript listNotebooks [options]",
        "",
        "Options:",
        "",
        "  /t {local|synced|business} - type of the notebooks to list on stdout. If omitted, list all existing "
        "notebooks.",
    });
}

bool CQBScriptListNotebooks::Execute()
{
    return RunOnDatabase(false, [&](CQBScript& script) { return script.ListNotebooks(m_typeFilter); });
}

// ---- importNotes ----

bool CQBScriptImportNotes::SetOption(char16_t letter, const CString& value)
{
    if (letter == u's' || letter == u'n' || letter == u'b')
        return SetTargetOption(*this, letter, value, m_source, m_notebook, m_type);
    return CQBScriptCmd::SetOption(letter, value);
}

void CQBScriptImportNotes::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript importNotes [options]",
        "",
        "Options:",
        "",
        "  /s {file|url} - source .qbex file or url. If omitted, stdin is used to gather the source.",
        "  /n notebook - notebook to create the note in. If does not exist, lazy create. If omitted, use default "
        "notebook.",
        "  /b notebook - business notebook to create the note in. If does not exist, lazy create.",
    });
}

bool CQBScriptImportNotes::Execute()
{
    if (m_source.IsEmpty()) {
        CString line;
        if (!ReadStdinLine(line) || !ValidateImportSource(*this, line, m_source))
            return false;
    }
    return RunOnDatabase(true, [&](CQBScript& script) {
        return script.ImportNotes(m_source, m_notebook,
                                  m_type == kScriptNotebookSynced ? kScriptNotebookBusiness : m_type);
    });
}

// ---- the search commands ----

bool CQBScriptSearchCmd::SetOption(char16_t letter, const CString& value)
{
    if (letter == u'q') {
        if (!CheckQuery(*this, value))
            return false;
        m_query = value;
        return true;
    }
    if (letter == u's') {
        if (value.CompareNoCase(u"personal") == 0) {
            m_scope = 0;
        } else if (value.CompareNoCase(u"business") == 0) {
            m_scope = 1;
        } else {
            ReportErrorF(u"Invalid search scope: \"%s\"", value);
            return false;
        }
        return true;
    }
    return CQBScriptCmd::SetOption(letter, value);
}

bool CQBScriptSearchCmd::EnsureQuery()
{
    return !m_query.IsEmpty() || (ReadStdinLine(m_query) && CheckQuery(*this, m_query));
}

bool CQBScriptExportNotes::SetOption(char16_t letter, const CString& value)
{
    if (letter == u'f') {
        m_outputFile = value;
        return true;
    }
    return CQBScriptSearchCmd::SetOption(letter, value);
}

void CQBScriptExportNotes::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript exportNotes [options]",
        "",
        "Options:",
        "",
        "  /q query - query to filter the notes. If omitted, stdin is used to gather the query.",
        "  /s {personal|business} - query scope. If omitted, the query will search personal notes.",
        "  /f file - export .qbex file. If omitted, stdout is used.",
    });
}

void CQBScriptPrintNotes::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript printNotes [options]",
        "",
        "Options:",
        "",
        "  /q query - query to filter the notes. If omitted, stdin is used to gather the query.",
        "  /s {personal|business} - query scope. If omitted, the query will search personal notes.",
    });
}

void CQBScriptShowNotes::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript showNotes [options]",
        "",
        "Options:",
        "",
        "  /q query - query to filter the notes. If omitted, stdin is used to gather the query.",
    });
}

// ---- createNote ----

CQBScriptCreateNote::CQBScriptCreateNote(IQBScriptError* errors) : CQBScriptDatabaseCmd(errors)
{
    m_date = GetCurrentUtcDate();
}

bool CQBScriptCreateNote::SetOption(char16_t letter, const CString& value)
{
    switch (letter) {
    case u's':
    case u'b':
    case u'n':
        return SetTargetOption(*this, letter, value, m_source, m_notebook, m_type);
    case u'i':
        if (!CheckLimit(*this, CLimitsValidator::ValidateNoteTitle, u"Invalid note title: \"%s\", error: %s", value))
            return false;
        m_title = value;
        return true;
    case u't':
        if (!CheckLimit(*this, CLimitsValidator::ValidateTagName, u"Invalid tag name: \"%s\", error: %s", value))
            return false;
        m_tags.push_back(value);
        return true;
    case u'a':
        return ExpandAttachmentMask(*this, value, m_attachments);
    case u'c': {
        if (value.CompareNoCase(u"fileTime") == 0) {
            m_date = 0;
            return true;
        }
        double date = 0;
        if (!ParseDateText(value.GetString(), date)) {
            ReportErrorF(u"Invalid creation date: \"%s\"", value);
            return false;
        }
        m_date = LocalDateToUtc(date);
        return true;
    }
    default:
        return CQBScriptCmd::SetOption(letter, value);
    }
}

void CQBScriptCreateNote::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript createNote [options]",
        "",
        "Options:",
        "",
        "  /s file - file containing the plain text note contents. If omitted, note contents are read from "
        "standard input.",
        "  /n notebook - notebook to create the note in. If does not exist, lazy create. If omitted, use default "
        "notebook.",
        "  /b notebook - business notebook to create the note in. If does not exist, lazy create.",
        "  /i title - specifies note title. If omitted, note title will be generated automatically.",
        "  /t tag - specifies note tag. If tag does not exist, lazy create it. Use multiple /t options to specify "
        "multiple tags.",
        "  /a filename - specifies file attachment. Use multiple /a options or file masks to specify multiple file "
        "attachments.",
        "  /c dttm - note creation date/time. { \"YYYY/MM/DD hh:mm:ss\" | filetime }. If omitted, use current "
        "time.",
    });
}

bool CQBScriptCreateNote::Execute()
{
    return RunOnDatabase(false, [&](CQBScript& script) {
        const int type = m_type == kScriptNotebookSynced ? kScriptNotebookBusiness : m_type;
        if (!m_source.IsEmpty())
            return script.CreateNoteFromSource(m_source, m_notebook, m_title, m_tags, m_attachments, m_date, type);
        const CString text = ReadStdinText();
        return !text.IsEmpty() &&
               script.CreateNoteFromText(text, m_notebook, m_title, m_tags, m_attachments, m_date, type);
    });
}

// ---- syncDatabase ----

bool CQBScriptSyncDatabase::SetOption(char16_t letter, const CString& value)
{
    if (letter == u's')
        m_serviceHost = value;
    else if (letter == u'l')
        m_logFile = value;
    else
        return CQBScriptCmd::SetOption(letter, value);
    return true;
}

void CQBScriptSyncDatabase::PrintUsage() const
{
    PrintCommandUsage({
        "",
        "Usage: QBScript syncDatabase [options]",
        "",
        "Options:",
        "",
        "  /l file name - log file name. Use standard log if omitted. Ignored in GUI implementation.",
    });
}

bool CQBScriptSyncDatabase::OnConsoleCtrl()
{
    m_cancel.store(true);
    return true;
}

// ---- the command table ----

namespace {

template <class Command>
std::unique_ptr<CQBScriptCmd> MakeCommand(ScriptArguments& arguments, IQBScriptError* errors)
{
    auto command = std::make_unique<Command>(errors);
    if (!command->ParseOptions(arguments))
        return nullptr;
    return command;
}

struct CommandRow {
    const char16_t* name;
    std::unique_ptr<CQBScriptCmd> (*factory)(ScriptArguments&, IQBScriptError*);
};

constexpr CommandRow kCommands[] = {
    {u"createNote", MakeCommand<CQBScriptCreateNote>},
    {u"importNotes", MakeCommand<CQBScriptImportNotes>},
    {u"showNotes", MakeCommand<CQBScriptShowNotes>},
    {u"printNotes", MakeCommand<CQBScriptPrintNotes>},
    {u"exportNotes", MakeCommand<CQBScriptExportNotes>},
    {u"createNotebook", MakeCommand<CQBScriptCreateNotebook>},
    {u"listNotebooks", MakeCommand<CQBScriptListNotebooks>},
    {u"syncDatabase", MakeCommand<CQBScriptSyncDatabase>},
};

}  // namespace

std::unique_ptr<CQBScriptCmd> CreateScriptCommand(ScriptArguments& arguments, IQBScriptError* errors)
{
    CString name;
    if (!arguments.ArgumentAt(1, name)) {
        if (errors)
            errors->Print(u"Missing command name");
        return nullptr;
    }
    if (name == u"help" || (name.GetLength() > 1 && (name[0] == u'-' || name[0] == u'/') && name[1] == u'?')) {
        PrintGeneralUsage();
        return nullptr;
    }
    for (const CommandRow& row : kCommands) {
        if (name.CompareNoCase(row.name) == 0)
            return row.factory(arguments, errors);
    }
    if (errors)
        errors->Printf(u"Unknown command: \"%s\"", name);
    return nullptr;
}
