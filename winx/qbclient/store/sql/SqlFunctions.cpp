#include "qbclient/store/sql/SqlFunctions.h"

#include "qbclient/store/sql/SQLiteCallbacks.h"

#include "qbclient/core/encoding/Utf8.h"
#include "qbclient/store/search/LikeCompare.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/search/NormalizeText.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/search/FtsTokenizer.h"
#include "qbclient/store/search/TasTokenizer.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Unicode.h"

#include <pcre2posix.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace {

// The longest LIKE pattern accepted, in bytes: longer ones cost too much
// matching time to be a search.
constexpr int kLikePatternMaxBytes = 50000;

// ---- Reading arguments ----

// A blob argument; a NULL value is missing and has no bytes.
struct BlobArg {
    const BYTE* data = nullptr;
    int size = 0;
};

BlobArg ReadBlob(sqlite3_value* value)
{
    BlobArg blob;
    if (sqlite3_value_type(value) != SQLITE_NULL) {
        blob.data = static_cast<const BYTE*>(sqlite3_value_blob(value));
        blob.size = blob.data ? sqlite3_value_bytes(value) : 0;
    }
    return blob;
}

template <class T>
T ReadValue(const BYTE* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

// Uids, flag words and type codes are 32-bit; the store keeps them as
// SQLite's signed 32-bit integers, so only the low 32 bits count.
UINT ReadUInt32Arg(sqlite3_value* value)
{
    return static_cast<UINT>(sqlite3_value_int64(value));
}

// The text of a TEXT value: the bytes without their trailing NUL bytes.
int TextLength(const BYTE* data, int size)
{
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return size;
}

std::string_view TextArg(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// Results in the store's forms: 32-bit values as SQLite's 32-bit integers.
void ResultUInt32(sqlite3_context* context, UINT value)
{
    sqlite3_result_int(context, static_cast<int>(value));
}

void ResultText(sqlite3_context* context, const BYTE* data, int size)
{
    sqlite3_result_text(context, size ? reinterpret_cast<const char*>(data) : "", size, SQLITE_TRANSIENT);
}

void ResultError(sqlite3_context* context, const char* message)
{
    sqlite3_result_error(context, message, -1);
}

// ---- Attribute values ----

void AttrVal(sqlite3_context* context, int, sqlite3_value** argv)
{
    const UINT type = ReadUInt32Arg(argv[0]) & 0xF;
    const BlobArg data = ReadBlob(argv[1]);
    switch (type) {
    case 0:
        if (data.size < 4) {
            return ResultError(context, "ATTRVAL: Invalid LINK attribute data size");
        }
        return ResultUInt32(context, ReadValue<UINT>(data.data));
    case 1:
        if (data.size < 4) {
            return ResultError(context, "ATTRVAL: Invalid UINT attribute data size");
        }
        return ResultUInt32(context, ReadValue<UINT>(data.data));
    case 2:
        if (data.size < 1) {
            return ResultError(context, "ATTRVAL: Invalid TEXT attribute data size");
        }
        return ResultText(context, data.data, TextLength(data.data, data.size));
    case 3:
        if (data.size < 8) {
            return ResultError(context, "ATTRVAL: Invalid DATE attribute data size");
        }
        return sqlite3_result_double(context, ReadValue<double>(data.data));
    case 4:
        if (data.size < 8) {
            return ResultError(context, "ATTRVAL: Invalid BLOB attribute data size");
        }
        return sqlite3_result_blob(context, data.data, data.size, SQLITE_TRANSIENT);
    case 5:
        if (data.size < 16) {
            return ResultError(context, "ATTRVAL: Invalid GUID attribute data size");
        }
        return sqlite3_result_blob(context, data.data, data.size, SQLITE_TRANSIENT);
    case 6:
        if (data.size < 8) {
            return ResultError(context, "ATTRVAL: Invalid LONG attribute data size");
        }
        return sqlite3_result_int64(context, ReadValue<sqlite3_int64>(data.data));
    default:
        return sqlite3_result_null(context);
    }
}

void LinkVal(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg data = ReadBlob(argv[0]);
    if (data.size < 4) {
        return ResultError(context, "Invalid LINK attribute data");
    }
    ResultUInt32(context, ReadValue<UINT>(data.data));
}

void UIntVal(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg data = ReadBlob(argv[0]);
    if (data.size < 4) {
        return ResultError(context, "Invalid UINT attribute data");
    }
    ResultUInt32(context, ReadValue<UINT>(data.data));
}

void TextVal(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg data = ReadBlob(argv[0]);
    if (data.size < 1) {
        return ResultError(context, "Invalid TEXT attribute data");
    }
    ResultText(context, data.data, TextLength(data.data, data.size));
}

void DateVal(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg data = ReadBlob(argv[0]);
    if (data.size < 8) {
        return ResultError(context, "Invalid DATE attribute data");
    }
    sqlite3_result_double(context, ReadValue<double>(data.data));
}

void LongVal(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg data = ReadBlob(argv[0]);
    if (data.size < 8) {
        return ResultError(context, "Invalid LONG attribute data");
    }
    sqlite3_result_int64(context, ReadValue<sqlite3_int64>(data.data));
}

void HasFlag(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg data = ReadBlob(argv[0]);
    if (data.size < 4) {
        return ResultError(context, "Invalid UINT attribute data");
    }
    ResultUInt32(context, ReadValue<UINT>(data.data) & ReadUInt32Arg(argv[1]));
}

// ---- Links and uid sets ----

void HasLink(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const BlobArg data = argc > 0 ? ReadBlob(argv[0]) : BlobArg();
    if (data.size < 4) {
        return ResultError(context, "Invalid LINK attribute data");
    }
    for (int i = 1; i < argc; ++i) {
        if (UidSetBlobContains(data.data, static_cast<size_t>(data.size), ReadUInt32Arg(argv[i]))) {
            return sqlite3_result_int(context, i);
        }
    }
    sqlite3_result_int(context, 0);
}

void UidIn(sqlite3_context* context, int, sqlite3_value** argv)
{
    const BlobArg set = ReadBlob(argv[1]);
    sqlite3_result_int(context, UidSetBlobContains(set.data, static_cast<size_t>(set.size), ReadUInt32Arg(argv[0])));
}

void UidIn2(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* uids = static_cast<const UidHashSet*>(sqlite3_value_pointer(argv[1], kUidHashSetPointerType));
    if (!uids) {
        return ResultError(context, "UIDIN2: the uid set must be bound with BindUidHashSet");
    }
    sqlite3_result_int(context, uids->contains(ReadUInt32Arg(argv[0])) ? 1 : 0);
}

// ---- Text ----

struct RegexDeleter {
    void operator()(regex_t* regex) const
    {
        regfree(regex);
        delete regex;
    }
};
using RegexPtr = std::unique_ptr<regex_t, RegexDeleter>;

void FreeRegex(void* regex)
{
    RegexDeleter()(static_cast<regex_t*>(regex));
}

void HasText(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const BlobArg data = argc > 0 ? ReadBlob(argv[0]) : BlobArg();
    // Every stored text has at least its NUL byte; the empty text is only that.
    if (data.size < 1) {
        return ResultError(context, "Invalid TEXT attribute data");
    }
    const auto* bytes = reinterpret_cast<const char*>(data.data);
    const std::string text(bytes, strnlen(bytes, static_cast<size_t>(data.size)));
    for (int i = 1; i < argc; ++i) {
        if (auto* compiled = static_cast<regex_t*>(sqlite3_get_auxdata(context, i))) {
            if (regexec(compiled, text.c_str(), 0, nullptr, 0) == 0) {
                return sqlite3_result_int(context, i);
            }
            continue;
        }
        const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        if (!pattern || !*pattern) {
            return ResultError(context, "Invalid REGEX argument");
        }
        RegexPtr regex(new regex_t{});
        if (regcomp(regex.get(), pattern, REG_NOSUB | REG_UTF) != 0) {
            return ResultError(context, "Invalid REGEX syntax");
        }
        const bool matched = regexec(regex.get(), text.c_str(), 0, nullptr, 0) == 0;
        // SQLite owns the compiled pattern from here on (and may free it at once).
        sqlite3_set_auxdata(context, i, regex.release(), FreeRegex);
        if (matched) {
            return sqlite3_result_int(context, i);
        }
    }
    sqlite3_result_int(context, 0);
}

void FtsType(sqlite3_context* context, int, sqlite3_value** argv)
{
    const UINT type = ReadUInt32Arg(argv[0]);
    const UINT wanted = ReadUInt32Arg(argv[1]);
    const bool matches = (wanted & 0xFF) == 0xFF ? ((type ^ wanted) & 0xFFFFFF00) == 0 : type == wanted;
    sqlite3_result_int(context, matches ? 1 : 0);
}

void GeoLoc(sqlite3_context* context, int, sqlite3_value** argv)
{
    const int order = sqlite3_value_int(argv[4]);
    if (order != 1 && order != 2) {
        return ResultError(context, "Invalid GEOLOC type, should be 1 or 2 for CityFirst or Country respectively");
    }
    const std::string_view country = TextArg(argv[0]);
    const std::string_view level1 = TextArg(argv[1]);
    const std::string_view locality = TextArg(argv[2]).empty() ? TextArg(argv[3]) : TextArg(argv[2]);
    const std::string_view parts[3] = {order == 1 ? locality : country, level1, order == 1 ? country : locality};
    std::string joined;
    for (const std::string_view part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += part;
    }
    if (joined.empty()) {
        return sqlite3_result_null(context);
    }
    sqlite3_result_text(context, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
}

// ---- NDXRES ----

struct IndexedMimeTypes {
    std::shared_mutex lock;
    std::set<std::string> types;
};

IndexedMimeTypes& IndexedResourceMimeTypes()
{
    static IndexedMimeTypes instance;
    return instance;
}

void NdxRes(sqlite3_context* context, int, sqlite3_value** argv)
{
    const std::string_view mime = TextArg(argv[0]);
    if (mime.empty()) {
        return ResultError(context, "Invalid TEXT attribute data");
    }
    sqlite3_result_int(context, IsIndexedResourceMimeType(mime) ? 1 : 0);
}

// ---- TASSCORE ----

void TasScore(sqlite3_context* context, int, sqlite3_value** argv)
{
    const double frequency = sqlite3_value_double(argv[0]);
    const float documents = static_cast<float>(sqlite3_value_int64(argv[1]));
    const float total = static_cast<float>(sqlite3_value_int64(argv[2]));
    // Single precision on purpose: the ranks must order candidates exactly
    // as they always have.
    const float ratio = total / (documents + 1.0f) + 1.0f;
    float weight = std::log10(ratio);
    if (weight > 2.7f) {
        weight = weight + (2.7f - weight) * 0.3f;
    }
    sqlite3_result_double(context, frequency * weight);
}

// ---- NORMALIZEDSTRMATCH ----

void NormalizedStrMatch(sqlite3_context* context, int, sqlite3_value** argv)
{
    const std::string_view text = TextArg(argv[0]);
    const std::string_view pattern = TextArg(argv[1]);
    if (text.empty() || pattern.empty()) {
        return sqlite3_result_int(context, 0);
    }
    if (pattern == "%") {
        return sqlite3_result_int(context, 1);
    }
    const bool prefix = pattern.back() == '%';
    constexpr UINT kMode = kNormalizeFoldCase | kNormalizeKeepSeparators;
    CString normalizedText(winx::Utf8ToUtf16(text));
    CString normalizedPattern(winx::Utf8ToUtf16(pattern));
    NormalizeSearchString(normalizedText, kMode);
    NormalizeSearchString(normalizedPattern, kMode);
    std::u16string_view wanted = normalizedPattern.View();
    if (prefix && !wanted.empty()) {
        wanted.remove_suffix(1);
    }
    const std::u16string_view have = normalizedText.View();
    const bool matches = prefix ? have.starts_with(wanted) : have == wanted;
    sqlite3_result_int(context, matches ? 1 : 0);
}

// ---- LIKE ----

void Like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_bytes(argv[0]) > kLikePatternMaxBytes) {
        return ResultError(context, "LIKE pattern too complex");
    }
    UINT escape = 0;
    if (argc == 3) {
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL) {
            return;
        }
        const std::string_view text = TextArg(argv[2]);
        const UINT used = DecodeUtf8Char(text.data(), static_cast<UINT>(text.size()), escape);
        if (text.empty() || used == 0 || used != text.size()) {
            return ResultError(context, "ESCAPE expression must be a single character");
        }
    }
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (pattern && text) {
        sqlite3_result_int(context, LikeCompare(pattern, text, escape));
    }
}

// ---- NOCASEUTF8 ----

int CompareNoCaseUtf8(void*, int length1, const void* text1, int length2, const void* text2)
{
    const std::u16string wide1 =
        winx::Utf8ToUtf16(std::string_view(static_cast<const char*>(text1), static_cast<size_t>(length1)));
    const std::u16string wide2 =
        winx::Utf8ToUtf16(std::string_view(static_cast<const char*>(text2), static_cast<size_t>(length2)));
    return CompareNamesNatural(wide1.data(), static_cast<int>(wide1.size()), wide2.data(),
                               static_cast<int>(wide2.size()));
}

// ---- Registration ----

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

struct FunctionEntry {
    const char* name;
    int argumentCount;  // -1: any number
    int flags;
    SqlFunction function;
};

constexpr int kDeterministic = SQLITE_DETERMINISTIC;

const FunctionEntry kStoreFunctions[] = {
    {"ATTRVAL", 2, kDeterministic, AttrVal},
    {"LINKVAL", 1, kDeterministic, LinkVal},
    {"UINTVAL", 1, kDeterministic, UIntVal},
    {"TEXTVAL", 1, kDeterministic, TextVal},
    {"DATEVAL", 1, kDeterministic, DateVal},
    {"LONGVAL", 1, kDeterministic, LongVal},
    {"HASLINK", -1, kDeterministic, HasLink},
    {"HASFLAG", 2, kDeterministic, HasFlag},
    {"HASTEXT", -1, kDeterministic, HasText},
    {"FTSTYPE", 2, kDeterministic, FtsType},
    {"UIDIN", 2, kDeterministic, UidIn},
    // It dereferences what it is handed: top-level SQL only.
    {"UIDIN2", 2, SQLITE_DIRECTONLY, UidIn2},
    {"GEOLOC", 5, kDeterministic, GeoLoc},
    {"NDXRES", 1, 0, NdxRes},
    {"TASSCORE", 3, kDeterministic, TasScore},
    {"LIKE", 2, kDeterministic, Like},
    {"LIKE", 3, kDeterministic, Like},
    {"NORMALIZEDSTRMATCH", 2, kDeterministic, NormalizedStrMatch},
};

// Every function of the table runs through this one, behind one guard:
// SQLite hands the function's entry back as its user data.
void CallEntry(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    static_cast<const FunctionEntry*>(sqlite3_user_data(context))->function(context, argc, argv);
}

}  // namespace

// ---- Interfaces ----

std::size_t UidFnv1aHash::operator()(UINT uid) const noexcept
{
    std::uint32_t hash = 2166136261u;
    for (int i = 0; i < 4; ++i) {
        hash ^= (uid >> (8 * i)) & 0xFF;
        hash *= 16777619u;
    }
    return hash;
}

int BindUidHashSet(sqlite3_stmt* statement, int index, const UidHashSet& uids)
{
    return sqlite3_bind_pointer(statement, index, const_cast<UidHashSet*>(&uids), kUidHashSetPointerType, nullptr);
}

void SetIndexedResourceMimeTypes(std::set<std::string> mimeTypes)
{
    IndexedMimeTypes& indexed = IndexedResourceMimeTypes();
    std::unique_lock lock(indexed.lock);
    indexed.types = std::move(mimeTypes);
}

bool IsIndexedResourceMimeType(std::string_view mimeType)
{
    IndexedMimeTypes& indexed = IndexedResourceMimeTypes();
    std::shared_lock lock(indexed.lock);
    return indexed.types.find(std::string(mimeType)) != indexed.types.end();
}

bool RegisterStoreFunctions(sqlite3* db)
{
    for (const FunctionEntry& entry : kStoreFunctions) {
        if (sqlite3_create_function(db, entry.name, entry.argumentCount, SQLITE_ANY | entry.flags,
                                    const_cast<FunctionEntry*>(&entry), SQLiteCallback<CallEntry>, nullptr,
                                    nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

bool RegisterNoCaseUtf8(sqlite3* db)
{
    return sqlite3_create_collation(db, "NOCASEUTF8", SQLITE_UTF8, nullptr, SQLiteCallback<CompareNoCaseUtf8>) ==
           SQLITE_OK;
}

namespace {

// The two-argument fts3_tokenizer() installs whatever function table a blob
// points at, so it is open only for the statements that register ours.
bool RegisterTokenizers(sqlite3* db, std::initializer_list<std::pair<const char*, const sqlite3_tokenizer_module*>> modules)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr);
    bool registered = true;
    for (const auto& [name, module] : modules) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT fts3_tokenizer(?, ?)", -1, &statement, nullptr) != SQLITE_OK) {
            registered = false;
            break;
        }
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, &module, sizeof(module), SQLITE_TRANSIENT);
        sqlite3_step(statement);
        registered = sqlite3_finalize(statement) == SQLITE_OK && registered;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    return registered;
}

}  // namespace

bool RegisterTasTokenizer(sqlite3* db)
{
    return RegisterTokenizers(db, {{"tas", GetTasTokenizerModule()}, {kFtsTokenizerName, GetFtsTokenizerModule()}});
}

bool RegisterTasTermsModule(sqlite3* db)
{
    return sqlite3Fts3InitTasTermsModule(db) == SQLITE_OK;
}

bool RegisterStoreSqlExtensions(sqlite3* db)
{
    return RegisterNoCaseUtf8(db) && RegisterStoreFunctions(db) && RegisterTasTokenizer(db) &&
           RegisterTasTermsModule(db);
}
