// exportNotes, printNotes and showNotes: a query of the search language
// over the local database, its notes written as a QBEX document or handed
// to the main program.

#include "qbscript/ScriptCommands.h"

#include "qbscript/QBScript.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/markup/qbex/QBExporter.h"
#include "qbclient/search/Search.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The search engine's scope kinds of the tool's scopes (personal, business).
int SearchScopeKind(int scope)
{
    return scope == 1 ? 2 : 1;
}

CString CrtErrorText(int error)
{
    return CString(std::strerror(error));
}

class CQBExportStdFile final : public IQBExportStream {
public:
    explicit CQBExportStdFile(std::FILE* stream) : m_stream(stream) {}
    bool Write(CQBExporter&, const void* bytes, UINT count) override
    {
        return count == 0 || std::fwrite(bytes, count, 1, m_stream) == 1;
    }

private:
    std::FILE* m_stream;
};

}  // namespace

// Parses the query; false after "Invalid search expression".
static bool ParseScriptQuery(CQBScript& script, CSearch& search, const CString& query)
{
    if (search.Parse(query.GetString()))
        return true;
    script.ReportErrorF(u"Invalid search expression: \"%s\"", query);
    return false;
}

// Runs the parsed query; false when the index refused it.
static bool RunScriptQuery(CSearch& search, int scope, std::vector<UINT>& notes)
{
    search.SetScopeKind(SearchScopeKind(scope));
    CUidVector found;
    try {
        search.Execute(found);
    } catch (const CDBException&) {
        return false;
    }
    notes.assign(found.begin(), found.end());
    return true;
}

bool CQBScript::ExportNotes(const CString& query, const CString& outputFile, int scope)
{
    CSearch search(&m_base);
    std::vector<UINT> notes;
    if (!ParseScriptQuery(*this, search, query) || !RunScriptQuery(search, scope, notes))
        return false;
    if (!outputFile.IsEmpty()) {
        CQBExportFile file;
        if (!file.Open(outputFile.GetString(), GENERIC_WRITE, 0, CREATE_ALWAYS)) {
            ReportErrorF(u"Can't open file \"%s\", error: %s", outputFile, file.GetErrorText());
            return false;
        }
        CQBExporter exporter(m_base, file);
        const bool exported = exporter.ExportNotes(notes, 0);
        file.Close();
        if (exported)
            return true;
        if (exporter.GetError() == QBEX_EXPORT_CANT_WRITE_STREAM)
            ReportErrorF(u"Can't write file \"%s\", error: %s", outputFile, file.GetErrorText());
        else
            ReportErrorF(u"Can't export notes, error: %s", GetExportErrorName(exporter.GetError()));
        return false;
    }
    // Standard output carries the document's bytes as they are; nothing
    // more is written to it by this run.
    std::fflush(stdout);
    CQBExportStdFile stream(stdout);
    CQBExporter exporter(m_base, stream);
    const bool exported = exporter.ExportNotes(notes, 0) && std::fflush(stdout) == 0;
    const int error = errno;
    std::fclose(stdout);
    if (exported)
        return true;
    if (exporter.GetError() == QBEX_EXPORT_CANT_WRITE_STREAM || exporter.GetError() == QBEX_EXPORT_NONE)
        ReportErrorF(u"Can't write to standard output, error: %s", CrtErrorText(error));
    else
        ReportErrorF(u"Can't export notes, error: %s", GetExportErrorName(exporter.GetError()));
    return false;
}

bool CQBScript::ShowNotes(const CString& query)
{
    // Only checked here: the main program runs the search itself.
    CSearch search(&m_base);
    if (!ParseScriptQuery(*this, search, query))
        return false;
    GUID guid{};
    if (!GetDatabaseGuid(guid))
        return false;
    std::string payload(reinterpret_cast<const char*>(&guid), sizeof guid);
    payload.append(4, '\0');
    payload += query.ToUtf8();
    payload.append(1 + 4, '\0');
    return SendRequest(QBCD_EXECQUERY, payload);
}

bool CQBScript::PrintNotes(const CString& query, int scope)
{
    CSearch search(&m_base);
    std::vector<UINT> notes;
    if (!ParseScriptQuery(*this, search, query) || !RunScriptQuery(search, scope, notes))
        return false;
    GUID guid{};
    if (!GetDatabaseGuid(guid))
        return false;
    std::string payload(reinterpret_cast<const char*>(&guid), sizeof guid);
    const std::int32_t count = static_cast<std::int32_t>(notes.size());
    payload.append(reinterpret_cast<const char*>(&count), sizeof count);
    payload.append(reinterpret_cast<const char*>(notes.data()), notes.size() * sizeof(UINT));
    return SendRequest(QBCD_PRINTNOTES, payload);
}

bool CQBScriptExportNotes::Execute()
{
    return EnsureQuery() &&
           RunOnDatabase(false, [&](CQBScript& script) { return script.ExportNotes(m_query, m_outputFile, m_scope); });
}

bool CQBScriptPrintNotes::Execute()
{
    return EnsureQuery() && RunOnDatabase(false, [&](CQBScript& script) { return script.PrintNotes(m_query, m_scope); });
}

bool CQBScriptShowNotes::Execute()
{
    return EnsureQuery() && RunOnDatabase(false, [&](CQBScript& script) { return script.ShowNotes(m_query); });
}
