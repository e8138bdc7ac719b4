// qbtool's search commands: run a query on a note database, write a query
// back as text, and work off the full-text and type-ahead reindex queues.
//
//   search DB QUERY [--notebook UID|--stack NAME|--trash|--scope 1|2] [--flags N]
//   search-text DB QUERY
//   fts-reindex DB [--wait]
//   tas-reindex DB [--wait]

#include "QbTool.h"
#include "NoteDatabase.h"

#include "qbclient/search/FtsIndexController.h"
#include "qbclient/search/Search.h"
#include "qbclient/search/TasIndexController.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/values/UidVector.h"

#include <charconv>
#include <iostream>
#include <optional>

namespace qbtool {

namespace {

std::optional<UINT> Number(std::string_view text)
{
    UINT value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct SearchOptions {
    int scopeKind = 1;
    std::optional<UINT> notebook;
    std::optional<std::string> stack;
    bool trash = false;
    UINT flags = 0;
};

bool ReadOptions(const std::vector<std::string>& arguments, size_t first, SearchOptions& options)
{
    for (size_t i = first; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--trash") {
            options.trash = true;
            continue;
        }
        if (!hasValue)
            return false;
        const std::string& value = arguments[++i];
        if (option == "--stack") {
            options.stack = value;
            continue;
        }
        const auto number = Number(value);
        if (!number)
            return false;
        if (option == "--notebook")
            options.notebook = *number;
        else if (option == "--scope" && (*number == 1 || *number == 2))
            options.scopeKind = static_cast<int>(*number);
        else if (option == "--flags")
            options.flags = *number;
        else
            return false;
    }
    return true;
}

// The scope of the options, after a fresh parse (which resets the scope).
void ApplyScope(CSearch& search, CQBBase& base, const SearchOptions& options)
{
    search.SetScopeKind(options.scopeKind);
    if (options.trash)
        search.m_uNotebook = base.Aid(AttrDict::DELETED_NOTES);
    else if (options.notebook)
        search.SetNotebook(*options.notebook);
    else if (options.stack)
        search.m_strStack = CString(*options.stack);
}

}  // namespace

int Search(const std::vector<std::string>& arguments)
{
    constexpr const char* kUsageText = "search DB QUERY [--notebook UID|--stack NAME|--trash|--scope 1|2] [--flags N]";
    if (arguments.size() < 2)
        return Fail(kUsageError, kUsageText);
    SearchOptions options;
    if (!ReadOptions(arguments, 2, options))
        return Fail(kUsageError, kUsageText);
    CNoteDatabase database;
    if (!database.Open(arguments[0], false))
        return kInputError;
    CQBBase& base = database.Base();
    CSearch search(&base);
    if (!search.Parse(CString(arguments[1]).GetString(), options.flags)) {
        std::cout << "error " << search.m_nError << " " << search.m_nErrorKeyword << "\n";
        return 1;
    }
    ApplyScope(search, base, options);
    CUidVector found;
    try {
        search.Execute(found);
    } catch (const CDBException& error) {
        return Fail(1, error.GetText().ToUtf8());
    }
    std::string output;
    for (const UINT uid : found)
        output += std::to_string(uid) + "\n";
    return WriteOutput(output) ? 0 : kOutputError;
}

int SearchText(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return Fail(kUsageError, "search-text DB QUERY");
    // Writing a query back needs no database.
    CSearch search(nullptr);
    if (!search.Parse(CString(arguments[1]).GetString())) {
        std::cout << "error " << search.m_nError << " " << search.m_nErrorKeyword << "\n";
        return 1;
    }
    CString text;
    search.GetQueryText(text);
    return WriteOutput(text.ToUtf8() + "\n") ? 0 : kOutputError;
}

}  // namespace qbtool

namespace qbtool {

namespace {

// Opens the database as the program does after opening it: the controller
// checks the index revision and resumes or fills the queue. With --wait the
// worker's passes run to their end. Prints the uids left in the queue.
template <class Controller>
int RunIndexUpkeep(const std::vector<std::string>& arguments, AttrDict queue, const char* usage)
{
    const bool wait = arguments.size() == 2 && arguments[1] == "--wait";
    if (arguments.empty() || arguments.size() > 2 || (arguments.size() == 2 && !wait))
        return Fail(kUsageError, usage);
    CNoteDatabase database;
    if (!database.Open(arguments[0], false))
        return kInputError;
    CQBBase& base = database.Base();
    Controller* controller = Controller::Instance();
    controller->OnDatabaseOpened(base);
    if (wait)
        controller->WaitForWorker();
    controller->OnBaseClosing();
    const UINT list = base.Aid(queue);
    std::vector<UINT> left;
    base.GetLinks(list, list, 0x1050, left);
    return WriteOutput("queued " + std::to_string(left.size()) + "\n") ? 0 : kOutputError;
}

}  // namespace

int FtsReindex(const std::vector<std::string>& arguments)
{
    return RunIndexUpkeep<CFtsIndexController>(arguments, AttrDict::REINDEXQUEUE, "fts-reindex DB [--wait]");
}

int TasReindex(const std::vector<std::string>& arguments)
{
    return RunIndexUpkeep<CTasIndexController>(arguments, AttrDict::TASREINDEXQUEUE, "tas-reindex DB [--wait]");
}

}  // namespace qbtool
