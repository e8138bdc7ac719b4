#include "qbclient/store/search/TasTermsModule.h"

#include "qbclient/store/sql/SQLiteCallbacks.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/search/TasTokenizer.h"
#include "qbclient/store/values/UidVector.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

enum Column { kColumnTerm = 0, kColumnDocId = 1, kColumnTf = 2 };

// Which constraints xBestIndex handed to xFilter; their values come in
// argv in this order.
enum PlanBits {
    kPlanTermEquals = 0x1,
    kPlanTermLower = 0x2,
    kPlanTermUpper = 0x4,
    kPlanDocIdEquals = 0x8,
    kPlanDocIdSet = 0x10,
};

struct TermsTable {
    sqlite3_vtab base{};
    sqlite3* db = nullptr;
    std::string contentTable;  // the quoted, schema-qualified FTS3 content table
};

struct TermRow {
    std::string term;
    sqlite3_int64 docId;
    int tf;
};

struct TermsCursor {
    sqlite3_vtab_cursor base{};
    std::vector<TermRow> rows;
    size_t position = 0;
};

TermsTable* AsTable(sqlite3_vtab* vtab)
{
    return reinterpret_cast<TermsTable*>(vtab);
}

TermsCursor* AsCursor(sqlite3_vtab_cursor* cursor)
{
    return reinterpret_cast<TermsCursor*>(cursor);
}

void SetTableError(sqlite3_vtab* vtab, const char* message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
}

// The FTS3 table's name as the module argument gives it, without quotes.
std::string Unquote(std::string_view name)
{
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'' || name.front() == '`' ||
                             name.front() == '[')) {
        const char close = name.front() == '[' ? ']' : name.front();
        if (name.back() == close) {
            std::string unquoted;
            for (size_t i = 1; i + 1 < name.size(); ++i) {
                unquoted += name[i];
                if (name[i] == close && i + 2 < name.size() && name[i + 1] == close) {
                    ++i;  // a doubled quote stands for one
                }
            }
            return unquoted;
        }
    }
    return std::string(name);
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** vtab, char** error)
{
    // argv: module name, schema, table name, then the module's arguments.
    if (argc != 4) {
        *error = sqlite3_mprintf("fts3tasterms: wrong number of arguments, expected the name of one FTS3 table");
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(term TEXT, notedocid INTEGER, tf INTEGER)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    auto* table = new TermsTable;
    table->db = db;
    // Names from the schema reach SQL only as quoted identifiers.
    char* content = sqlite3_mprintf("\"%w\".\"%w_content\"", argv[1], Unquote(argv[3]).c_str());
    if (!content) {
        delete table;
        return SQLITE_NOMEM;
    }
    table->contentTable = content;
    sqlite3_free(content);
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *vtab = &table->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab)
{
    TermsTable* table = AsTable(vtab);
    sqlite3_free(table->base.zErrMsg);
    delete table;
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    int termEquals = -1;
    int termLower = -1;
    int termUpper = -1;
    int docIdEquals = -1;
    int docIdSet = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable) {
            continue;
        }
        if (constraint.iColumn == kColumnTerm) {
            switch (constraint.op) {
            case SQLITE_INDEX_CONSTRAINT_EQ:
                termEquals = i;
                break;
            case SQLITE_INDEX_CONSTRAINT_GE:
            case SQLITE_INDEX_CONSTRAINT_GT:
                termLower = i;
                break;
            case SQLITE_INDEX_CONSTRAINT_LE:
            case SQLITE_INDEX_CONSTRAINT_LT:
                termUpper = i;
                break;
            default:
                break;
            }
        } else if (constraint.iColumn == kColumnDocId) {
            if (constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
                docIdEquals = i;
            } else if (constraint.op == SQLITE_INDEX_CONSTRAINT_FUNCTION) {
                docIdSet = i;
            }
        }
    }

    // Every pushed constraint narrows what is computed; SQLite still tests
    // each one on the rows, so a bound only needs to keep all matches in.
    int plan = 0;
    int argument = 0;
    double cost = 1e7;
    const auto use = [&](int constraint, int bit, double factor) {
        if (constraint >= 0) {
            plan |= bit;
            info->aConstraintUsage[constraint].argvIndex = ++argument;
            cost *= factor;
        }
    };
    use(termEquals, kPlanTermEquals, 0.01);
    if (termEquals < 0) {
        use(termLower, kPlanTermLower, 0.5);
        use(termUpper, kPlanTermUpper, 0.5);
    }
    use(docIdEquals, kPlanDocIdEquals, 1e-4);
    if (docIdEquals < 0) {
        use(docIdSet, kPlanDocIdSet, 1e-2);
    }
    info->idxNum = plan;
    info->estimatedCost = cost;

    const bool orderedByTerm = info->nOrderBy >= 1 && info->aOrderBy[0].iColumn == kColumnTerm &&
                               !info->aOrderBy[0].desc;
    const bool orderedByDocId = info->nOrderBy < 2 ||
                                (info->aOrderBy[1].iColumn == kColumnDocId && !info->aOrderBy[1].desc);
    if (orderedByTerm && orderedByDocId && info->nOrderBy <= 2) {
        info->orderByConsumed = 1;
    }
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    *cursor = &(new TermsCursor)->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor)
{
    delete AsCursor(cursor);
    return SQLITE_OK;
}

// A bound on the term, when its value is text; other values are left to
// SQLite's own test of the row.
std::optional<std::string> TextBound(sqlite3_value* value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string(text, static_cast<size_t>(sqlite3_value_bytes(value)));
}

// The range of terms to keep, compared as SQLite's BINARY collation does.
struct TermRange {
    std::optional<std::string> lower;
    std::optional<std::string> upper;

    bool Contains(std::string_view term) const
    {
        return (!lower || term >= std::string_view(*lower)) && (!upper || term <= std::string_view(*upper));
    }
};

// Counts every token of one document text into `counts`.
int CountTokens(const unsigned char* text, int bytes, const TermRange& range, std::map<std::string, int>& counts)
{
    const sqlite3_tokenizer_module* module = GetTasTokenizerModule();
    sqlite3_tokenizer* tokenizer = nullptr;
    int rc = module->xCreate(0, nullptr, &tokenizer);
    if (rc != SQLITE_OK) {
        return rc;
    }
    tokenizer->pModule = module;
    sqlite3_tokenizer_cursor* cursor = nullptr;
    rc = module->xOpen(tokenizer, reinterpret_cast<const char*>(text), bytes, &cursor);
    if (rc == SQLITE_OK) {
        cursor->pTokenizer = tokenizer;
        const char* token = nullptr;
        int length = 0;
        int start = 0;
        int end = 0;
        int position = 0;
        while ((rc = module->xNext(cursor, &token, &length, &start, &end, &position)) == SQLITE_OK) {
            const std::string_view term(token, static_cast<size_t>(length));
            if (range.Contains(term)) {
                ++counts[std::string(term)];
            }
        }
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
        module->xClose(cursor);
    }
    module->xDestroy(tokenizer);
    return rc;
}

// Adds the rows of the documents that `statement` yields (docid, then the
// content columns).
int CollectRows(sqlite3_stmt* statement, const TermRange& range, std::vector<TermRow>& rows)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const sqlite3_int64 docId = sqlite3_column_int64(statement, 0);
        std::map<std::string, int> counts;
        for (int column = 1; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            if (text) {
                const int textRc = CountTokens(text, sqlite3_column_bytes(statement, column), range, counts);
                if (textRc != SQLITE_OK) {
                    return textRc;
                }
            }
        }
        for (auto& [term, tf] : counts) {
            rows.push_back({term, docId, tf});
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Filter(sqlite3_vtab_cursor* vtabCursor, int plan, const char*, int argc, sqlite3_value** argv)
{
    TermsCursor* cursor = AsCursor(vtabCursor);
    TermsTable* table = AsTable(vtabCursor->pVtab);
    cursor->rows.clear();
    cursor->position = 0;

    int argument = 0;
    const auto next = [&]() { return argument < argc ? argv[argument++] : nullptr; };
    TermRange range;
    if (plan & kPlanTermEquals) {
        range.lower = TextBound(next());
        range.upper = range.lower;
    }
    if (plan & kPlanTermLower) {
        range.lower = TextBound(next());
    }
    if (plan & kPlanTermUpper) {
        range.upper = TextBound(next());
    }
    std::optional<sqlite3_int64> docId;
    sqlite3_value* docIdSet = nullptr;
    if (plan & kPlanDocIdEquals) {
        sqlite3_value* value = next();
        if (sqlite3_value_numeric_type(value) != SQLITE_INTEGER) {
            return SQLITE_OK;  // no docid equals anything but an integer
        }
        docId = sqlite3_value_int64(value);
    }
    if (plan & kPlanDocIdSet) {
        docIdSet = next();
    }

    const std::string sql = docId || docIdSet ? "SELECT * FROM " + table->contentTable + " WHERE docid = ?"
                                              : "SELECT * FROM " + table->contentTable + " ORDER BY docid";
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(table->db, sql.c_str(), -1, &statement, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, &sqlite3_finalize);
    if (rc != SQLITE_OK) {
        SetTableError(vtabCursor->pVtab, sqlite3_errmsg(table->db));
        return rc;
    }
    if (docId) {
        sqlite3_bind_int64(statement, 1, *docId);
        rc = CollectRows(statement, range, cursor->rows);
    } else if (docIdSet) {
        // The set's uids are ascending, so the rows come out by docid.
        const auto* blob = static_cast<const BYTE*>(sqlite3_value_blob(docIdSet));
        const size_t count = blob ? static_cast<size_t>(sqlite3_value_bytes(docIdSet)) / sizeof(UINT) : 0;
        for (size_t i = 0; i < count && rc == SQLITE_OK; ++i) {
            UINT uid;
            std::memcpy(&uid, blob + i * sizeof(UINT), sizeof(UINT));
            sqlite3_reset(statement);
            sqlite3_bind_int64(statement, 1, uid);
            rc = CollectRows(statement, range, cursor->rows);
        }
    } else {
        rc = CollectRows(statement, range, cursor->rows);
    }
    if (rc != SQLITE_OK) {
        SetTableError(vtabCursor->pVtab, sqlite3_errmsg(table->db));
    }

    std::stable_sort(cursor->rows.begin(), cursor->rows.end(), [](const TermRow& a, const TermRow& b) {
        return std::tie(a.term, a.docId) < std::tie(b.term, b.docId);
    });
    return rc;
}

int Next(sqlite3_vtab_cursor* cursor)
{
    ++AsCursor(cursor)->position;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor)
{
    const TermsCursor* terms = AsCursor(cursor);
    return terms->position >= terms->rows.size();
}

int ColumnValue(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column)
{
    const TermsCursor* terms = AsCursor(cursor);
    const TermRow& row = terms->rows[terms->position];
    switch (column) {
    case kColumnTerm:
        sqlite3_result_text(context, row.term.data(), static_cast<int>(row.term.size()), SQLITE_TRANSIENT);
        break;
    case kColumnDocId:
        sqlite3_result_int64(context, row.docId);
        break;
    case kColumnTf:
        sqlite3_result_int(context, row.tf);
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

int RowId(sqlite3_vtab_cursor* cursor, sqlite_int64* rowId)
{
    *rowId = static_cast<sqlite_int64>(AsCursor(cursor)->position);
    return SQLITE_OK;
}

// UIDIN(notedocid, set), evaluated by SQLite when it still tests a row.
void UidInDocId(sqlite3_context* context, int, sqlite3_value** argv)
{
    const void* blob = sqlite3_value_blob(argv[1]);
    const size_t bytes = blob ? static_cast<size_t>(sqlite3_value_bytes(argv[1])) : 0;
    sqlite3_result_int(context,
                       UidSetBlobContains(blob, bytes, static_cast<UINT>(sqlite3_value_int64(argv[0]))) ? 1 : 0);
}

int FindFunction(sqlite3_vtab*, int argumentCount, const char* name,
                 void (**function)(sqlite3_context*, int, sqlite3_value**), void** userData)
{
    if (argumentCount == 2 && sqlite3_stricmp(name, "UIDIN") == 0) {
        *function = UidInDocId;
        *userData = nullptr;
        return SQLITE_INDEX_CONSTRAINT_FUNCTION;
    }
    return 0;
}

const sqlite3_module kTasTermsModule = {
    /* iVersion */ 0,
    /* xCreate */ SQLiteCallback<Connect>,
    /* xConnect */ SQLiteCallback<Connect>,
    /* xBestIndex */ SQLiteCallback<BestIndex>,
    /* xDisconnect */ Disconnect,
    /* xDestroy */ Disconnect,
    /* xOpen */ SQLiteCallback<Open>,
    /* xClose */ Close,
    /* xFilter */ SQLiteCallback<Filter>,
    /* xNext */ Next,
    /* xEof */ Eof,
    /* xColumn */ ColumnValue,
    /* xRowid */ RowId,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ FindFunction,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

int sqlite3Fts3InitTasTermsModule(sqlite3* db)
{
    return sqlite3_create_module(db, "fts3tasterms", &kTasTermsModule, nullptr);
}
