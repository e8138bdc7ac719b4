#include "qbclient/search/SearchKeywords.h"

#include "qbclient/search/FtsFindNotes.h"
#include "qbclient/search/SearchSyntax.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NormalizeText.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/values/UidVector.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <string>

namespace qbsearch {

// ---- the keyword definitions, in table order ----

const KeywordSpec CExprTag::kSpec{u"tag:", 0x20, 25, u"tag",
                                  u"SELECT uid FROM tag_attr WHERE NORMALIZEDSTRMATCH(name, ?) ORDER BY uid", nullptr,
                                  u"SELECT uid FROM note_attr WHERE tags != '' ORDER BY uid"};
const KeywordSpec CExprInTitle::kSpec{u"intitle:", 0x40, 12, nullptr, nullptr, nullptr, nullptr};
const KeywordSpec CExprCreated::kSpec{u"created:", 0x80, 9, u"date_created",
                                      u"SELECT uid FROM note_attr WHERE date_created >= ? ORDER BY uid", nullptr, nullptr};
const KeywordSpec CExprUpdated::kSpec{u"updated:", 0x100, 35, u"date_updated",
                                      u"SELECT uid FROM note_attr WHERE date_updated >= ? ORDER BY uid", nullptr, nullptr};
const KeywordSpec CExprResource::kSpec{u"resource:", 0x200, 18, u"mime",
                                       u"SELECT distinct note FROM resource_attr WHERE mime = ? ORDER BY note",
                                       u"SELECT distinct note FROM resource_attr WHERE mime LIKE ? ESCAPE '\\' ORDER BY note",
                                       nullptr};
const KeywordSpec CExprTodo::kSpec{u"todo:", 0x400, 30, nullptr,
                                   u"SELECT uid FROM note_attr WHERE has_todo == %d OR has_todo == %d ORDER BY uid", nullptr,
                                   u"SELECT uid FROM note_attr WHERE has_todo != %d ORDER BY uid"};
const KeywordSpec CExprEncryption::kSpec{u"encryption:", 0x800, 10, nullptr,
                                         u"SELECT uid FROM note_attr WHERE has_encryption != 0 ORDER BY uid", nullptr,
                                         nullptr};
const KeywordSpec CExprSubjectDate::kSpec{u"subjectdate:", 0x1000, 24, u"date_subject",
                                          u"SELECT uid FROM note_attr WHERE date_subject >= ? ORDER BY uid", nullptr,
                                          nullptr};
const KeywordSpec CExprShareDate::kSpec{u"sharedate:", 0x2000, 19, u"date_share",
                                        u"SELECT uid FROM note_attr WHERE date_share >= ? ORDER BY uid", nullptr,
                                        u"SELECT uid FROM note_attr WHERE date_share != 0 ORDER BY uid"};
const KeywordSpec CExprLatitude::kSpec{u"latitude:", 0x4000, 13, u"latitude", nullptr, nullptr, nullptr};
const KeywordSpec CExprLongitude::kSpec{u"longitude:", 0x8000, 14, u"longitude", nullptr, nullptr, nullptr};
const KeywordSpec CExprAltitude::kSpec{u"altitude:", 0x10000, 1, u"altitude", nullptr, nullptr, nullptr};
const KeywordSpec CExprAuthor::kSpec{u"author:", 0x20000, 5, u"author",
                                     u"SELECT uid FROM note_attr WHERE NORMALIZEDSTRMATCH(author, ?) ORDER BY uid", nullptr,
                                     nullptr};
const KeywordSpec CExprSource::kSpec{u"source:", 0x40000, 20, u"source",
                                     u"SELECT uid FROM note_attr WHERE source = ? ORDER BY uid",
                                     u"SELECT uid FROM note_attr WHERE source LIKE ? ESCAPE '\\' ORDER BY uid", nullptr};
const KeywordSpec CExprSourceApp::kSpec{u"sourceapplication:", 0x80000, 21, u"sourceApp",
                                        u"SELECT uid FROM note_attr WHERE source_app = ? ORDER BY uid",
                                        u"SELECT uid FROM note_attr WHERE source_app LIKE ? ESCAPE '\\' ORDER BY uid",
                                        nullptr};
const KeywordSpec CExprSourceURL::kSpec{u"sourceurl:", 0x100000, 22, u"sourceURL",
                                        u"SELECT uid FROM note_attr WHERE source_url = ? ORDER BY uid",
                                        u"SELECT uid FROM note_attr WHERE source_url LIKE ? ESCAPE '\\' ORDER BY uid",
                                        nullptr};
const KeywordSpec CExprTimestamp::kSpec{u"timestamp:", 0x200000, 29, u"timestamp",
                                        u"SELECT note FROM resource_attr WHERE timestamp >= ? ORDER BY note", nullptr,
                                        nullptr};
const KeywordSpec CExprCameraMake::kSpec{
    u"cameramake:", 0x400000, 6, u"camera_make",
    u"SELECT note FROM resource_attr WHERE NORMALIZEDSTRMATCH(camera_make, ?) ORDER BY note", nullptr, nullptr};
const KeywordSpec CExprCameraModel::kSpec{
    u"cameramodel:", 0x800000, 7, u"camera_model",
    u"SELECT note FROM resource_attr WHERE NORMALIZEDSTRMATCH(camera_model, ?) ORDER BY note", nullptr, nullptr};
const KeywordSpec CExprRecoType::kSpec{u"recotype:", 0x1000000, 17, u"reco_type",
                                       u"SELECT note FROM resource_attr WHERE reco_type = ? ORDER BY note",
                                       u"SELECT note FROM resource_attr WHERE reco_type LIKE ? ESCAPE '\\' ORDER BY note",
                                       nullptr};
const KeywordSpec CExprFileName::kSpec{
    u"filename:", 0x2000000, 11, u"file_name",
    u"SELECT note FROM resource_attr WHERE NORMALIZEDSTRMATCH(file_name, ?) ORDER BY note", nullptr, nullptr};
const KeywordSpec CExprAttachment::kSpec{u"attachment:", 0x4000000, 4, u"is_attachment",
                                         u"SELECT note FROM resource_attr WHERE is_attachment == ? ORDER BY note", nullptr,
                                         u"SELECT DISTINCT note FROM resource_attr ORDER BY note"};
const KeywordSpec CExprTaskDate::kSpec{u"taskdate:", 0x8000000, 27, u"task_date",
                                       u"SELECT uid FROM note_attr WHERE task_date >= ? ORDER BY uid", nullptr, nullptr};
const KeywordSpec CExprTaskCompleteDate::kSpec{u"taskcompletedate:", 0x8000000, 26, u"task_complete_date",
                                               u"SELECT uid FROM note_attr WHERE task_complete_date >= ? ORDER BY uid",
                                               nullptr, nullptr};
const KeywordSpec CExprTaskDueDate::kSpec{u"taskduedate:", 0x8000000, 28, u"task_due_date",
                                          u"SELECT uid FROM note_attr WHERE task_due_date >= ? ORDER BY uid", nullptr,
                                          nullptr};
const KeywordSpec CExprPlaceName::kSpec{
    u"placename:", 0x10000000, 16, u"place_name",
    u"SELECT uid FROM note_attr WHERE NORMALIZEDSTRMATCH(place_name, ?) ORDER BY uid", nullptr, nullptr};
const KeywordSpec CExprContentClass::kSpec{u"contentclass:", 0x20000000, 8, u"content_class",
                                           u"SELECT uid FROM note_attr WHERE content_class = ? ORDER BY uid",
                                           u"SELECT uid FROM note_attr WHERE content_class LIKE ? ESCAPE '\\' ORDER BY uid",
                                           nullptr};
const KeywordSpec CExprReminderOrder::kSpec{u"reminderorder:", 0x40000000, 32, u"reminder_order",
                                            u"SELECT uid FROM note_attr WHERE reminder_order >%s ? ORDER BY uid", nullptr,
                                            nullptr};
const KeywordSpec CExprReminderTime::kSpec{u"remindertime:", 0x40000000, 33, u"reminder_time",
                                           u"SELECT uid FROM note_attr WHERE reminder_time >%s ? ORDER BY uid", nullptr,
                                           nullptr};
const KeywordSpec CExprReminderDoneTime::kSpec{u"reminderdonetime:", 0x40000000, 31, u"reminder_done_time",
                                               u"SELECT uid FROM note_attr WHERE reminder_done_time >%s ? ORDER BY uid",
                                               nullptr, nullptr};
const KeywordSpec CExprUID::kSpec{u"uid:", 0x100000000, 34, nullptr, nullptr, nullptr, nullptr};
const KeywordSpec CExprAppData::kSpec{u"applicationdata:", 0x80000000, 3, nullptr, nullptr, nullptr, nullptr};
const KeywordSpec CExprNotebook::kSpec{u"notebook:", kKindNotebook, 15, nullptr, nullptr, nullptr, nullptr};
const KeywordSpec CExprStack::kSpec{u"stack:", kKindStack, 23, nullptr, nullptr, nullptr, nullptr};
const KeywordSpec CExprAny::kSpec{u"any:", kKindAny, 2, nullptr, nullptr, nullptr, nullptr};

namespace {

// Reminder keywords: ">=" for a date, "> 0" for "*".
bool IsReminderKeyword(const KeywordSpec& spec)
{
    return spec.kind == 0x40000000;
}

struct TableEntry {
    const KeywordSpec* spec;
    KeywordFactory factory;
    std::uint32_t hash = 0;
    const TableEntry* next = nullptr;
};

std::array<TableEntry, 35> g_entries{{
    {&CExprTag::kSpec, &CExprTag::Create},
    {&CExprInTitle::kSpec, &CExprInTitle::Create},
    {&CExprCreated::kSpec, &CExprCreated::Create},
    {&CExprUpdated::kSpec, &CExprUpdated::Create},
    {&CExprResource::kSpec, &CExprResource::Create},
    {&CExprTodo::kSpec, &CExprTodo::Create},
    {&CExprEncryption::kSpec, &CExprEncryption::Create},
    {&CExprSubjectDate::kSpec, &CExprSubjectDate::Create},
    {&CExprShareDate::kSpec, &CExprShareDate::Create},
    {&CExprLatitude::kSpec, &CExprLatitude::Create},
    {&CExprLongitude::kSpec, &CExprLongitude::Create},
    {&CExprAltitude::kSpec, &CExprAltitude::Create},
    {&CExprAuthor::kSpec, &CExprAuthor::Create},
    {&CExprSource::kSpec, &CExprSource::Create},
    {&CExprSourceApp::kSpec, &CExprSourceApp::Create},
    {&CExprSourceURL::kSpec, &CExprSourceURL::Create},
    {&CExprTimestamp::kSpec, &CExprTimestamp::Create},
    {&CExprCameraMake::kSpec, &CExprCameraMake::Create},
    {&CExprCameraModel::kSpec, &CExprCameraModel::Create},
    {&CExprRecoType::kSpec, &CExprRecoType::Create},
    {&CExprFileName::kSpec, &CExprFileName::Create},
    {&CExprAttachment::kSpec, &CExprAttachment::Create},
    {&CExprTaskDate::kSpec, &CExprTaskDate::Create},
    {&CExprTaskCompleteDate::kSpec, &CExprTaskCompleteDate::Create},
    {&CExprTaskDueDate::kSpec, &CExprTaskDueDate::Create},
    {&CExprPlaceName::kSpec, &CExprPlaceName::Create},
    {&CExprContentClass::kSpec, &CExprContentClass::Create},
    {&CExprReminderOrder::kSpec, &CExprReminderOrder::Create},
    {&CExprReminderTime::kSpec, &CExprReminderTime::Create},
    {&CExprReminderDoneTime::kSpec, &CExprReminderDoneTime::Create},
    {&CExprUID::kSpec, &CExprUID::Create},
    {&CExprAppData::kSpec, &CExprAppData::Create},
    {&CExprNotebook::kSpec, &CExprNotebook::Create},
    {&CExprStack::kSpec, &CExprStack::Create},
    {&CExprAny::kSpec, &CExprAny::Create},
}};

std::array<const TableEntry*, kKeywordBuckets> g_buckets{};
std::once_flag g_tableBuilt;

bool SameText(const char16_t* a, size_t length, const char16_t* b)
{
    return std::u16string_view(a, length) == std::u16string_view(b);
}

void BuildKeywordTable()
{
    for (TableEntry& entry : g_entries) {
        const char16_t* text = entry.spec->keyword;
        const size_t length = std::char_traits<char16_t>::length(text);
        entry.hash = KeywordHash(text, length);
        const TableEntry*& bucket = g_buckets[entry.hash % kKeywordBuckets];
        bool present = false;
        for (const TableEntry* other = bucket; other; other = other->next)
            present = present || (other->hash == entry.hash && SameText(text, length, other->spec->keyword));
        if (present)
            continue;
        entry.next = bucket;
        bucket = &entry;
    }
}

// A statement of the thread's connection; a bind that fails throws
// CDBException with the keyword's text.
class CKeywordStatement {
public:
    CKeywordStatement(CQBBase* base, const CString& sql, const char16_t* bindText)
        : m_connection(base), m_statement(m_connection, sql), m_bindText(bindText ? bindText : u"")
    {
    }
    void BindText(const CString& value)
    {
        Check(m_statement.BindUtf8Text(1, value.ToUtf8()));
    }
    void BindDouble(double value) { Check(sqlite3_bind_double(m_statement, 1, value) == SQLITE_OK); }
    void BindInt(int value) { Check(sqlite3_bind_int(m_statement, 1, value) == SQLITE_OK); }
    void FetchInto(CUidVector& output) { m_statement.FetchUidsInto(output, 0); }

private:
    void Check(bool bound) const
    {
        if (!bound)
            throw CDBException(CDBException::CantBindParameter, m_bindText);
    }

    CSQLiteConnectionRef m_connection;
    CSQLiteStatement m_statement;
    const char16_t* m_bindText;
};

void RunFullText(CQBBase* base, const CString& value, bool wildcard, UINT typeMask, const CUidVector& candidates,
                 CUidVector& output)
{
    CString words = value;
    NormalizeSearchString(words, 0);
    const std::string match = MakeFtsMatchText(words, wildcard);
    if (match.empty())
        return;
    if (FtsFindNotes(*base, output, match, typeMask) && &candidates != &output)
        output.Intersect(candidates);
}

}  // namespace

std::uint32_t KeywordHash(const char16_t* text, size_t length)
{
    std::uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i) {
        hash *= 16777619u;
        hash ^= static_cast<std::uint32_t>(text[i] & 0xFF);
    }
    return hash;
}

const KeywordSpec* FindKeyword(const char16_t* text, size_t length, KeywordFactory* factory)
{
    std::call_once(g_tableBuilt, BuildKeywordTable);
    const std::uint32_t hash = KeywordHash(text, length);
    for (const TableEntry* entry = g_buckets[hash % kKeywordBuckets]; entry; entry = entry->next) {
        if (entry->hash == hash && SameText(text, length, entry->spec->keyword)) {
            if (factory)
                *factory = entry->factory;
            return entry->spec;
        }
    }
    return nullptr;
}

const KeywordSpec* const* GetKeywordTable(size_t& count)
{
    static const std::array<const KeywordSpec*, 35> table = [] {
        std::array<const KeywordSpec*, 35> specs{};
        for (size_t i = 0; i < g_entries.size(); ++i)
            specs[i] = g_entries[i].spec;
        return specs;
    }();
    count = table.size();
    return table.data();
}

// ---- text values ----

void CTextExprTerm::ParseValue(const char16_t*& cursor)
{
    if (!ParseStringValue(cursor, m_strValue, m_bWildcard))
        throw CSearchException(kErrMissingValue, Spec().id);
}

bool CTextExprTerm::GetValueText(CString& text) const
{
    text = m_strValue;
    if (m_bWildcard)
        text += u"*";
    return !text.IsEmpty();
}

void CTextExprTerm::Execute(CQBBase* base, const CUidVector&, CUidVector& output)
{
    const KeywordSpec& spec = Spec();
    if (spec.likeSql) {
        if (m_strValue.IsEmpty() && !m_bWildcard)
            return;
        CKeywordStatement statement(base, m_bWildcard ? spec.likeSql : spec.sql, spec.bindText);
        statement.BindText(m_bWildcard ? MakeLikePattern(m_strValue, true) : m_strValue);
        statement.FetchInto(output);
        return;
    }
    const CString pattern = MakeMatchPattern(m_strValue, m_bWildcard);
    if (pattern.IsEmpty())
        return;
    CKeywordStatement statement(base, spec.sql, spec.bindText);
    statement.BindText(pattern);
    statement.FetchInto(output);
}

void CExprTag::Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output)
{
    const UINT category = base->Aid(AttrDict::CATEGORY);
    if (m_strValue.IsEmpty()) {
        CKeywordStatement statement(base, kSpec.wildcardSql, kSpec.bindText);
        statement.FetchInto(output);
    } else {
        CUidVector tags;
        if (m_uTag != 0) {
            tags.Insert(m_uTag);
        } else {
            CKeywordStatement statement(base, kSpec.sql, kSpec.bindText);
            statement.BindText(MakeMatchPattern(m_strValue, m_bWildcard));
            statement.FetchInto(tags);
        }
        // Notes in the trash keep their tags as former tags, so that a search
        // of the trash finds them by tag as well.
        const UINT formerCategory = base->Aid(AttrDict::CATEGORYOLD);
        std::vector<UINT> notes;
        for (const UINT tag : tags) {
            base->GetLinks(tag, category, 0xE0, notes);
            base->GetLinks(tag, formerCategory, 0xE0, notes);
        }
        std::sort(notes.begin(), notes.end());
        output.InsertAll(notes);
    }
    if (&candidates != &output)
        output.Intersect(candidates);
}

void CExprInTitle::Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output)
{
    RunFullText(base, m_strValue, m_bWildcard, 2, candidates, output);
}

void CExprAppData::Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output)
{
    RunFullText(base, m_strValue, m_bWildcard, 512, candidates, output);
}

void CScopeExprTerm::ParseValue(const char16_t*& cursor)
{
    if (m_bNegated)
        throw CSearchException(kErrCannotNegate, Spec().id);
    CTextExprTerm::ParseValue(cursor);
    if (m_bWildcard)
        throw CSearchException(kErrWildcardNotAllowed, Spec().id);
}

void CScopeExprTerm::Execute(CQBBase*, const CUidVector&, CUidVector&)
{
    throw CSearchException(kErrCannotRun, Spec().id);
}

// ---- dates ----

void CDateExprTerm::ParseValue(const char16_t*& cursor)
{
    if (*cursor == u'*') {
        ++cursor;
        m_bWildcard = true;
        return;
    }
    const bool parsed = (*cursor >= u'0' && *cursor <= u'9')
                            ? ParseAbsoluteDate(cursor, m_date.m_dDate, m_date.m_bUtc)
                            : ParseRelativeDate(cursor, m_date.m_nUnit, m_date.m_nCount);
    if (!parsed)
        throw CSearchException(kErrNotDate, Spec().id);
}

bool CDateExprTerm::GetValueText(CString& text) const
{
    return GetDateValueText(text, m_date);
}

bool CDateExprTerm::GetDateSpec(SearchDateSpec& spec) const
{
    spec = m_date;
    return true;
}

void CDateExprTerm::Execute(CQBBase* base, const CUidVector&, CUidVector& output)
{
    const KeywordSpec& spec = Spec();
    const double value = DateSpecToValue(m_date);
    if (m_bWildcard && spec.wildcardSql) {
        CKeywordStatement statement(base, spec.wildcardSql, spec.bindText);
        statement.FetchInto(output);
        return;
    }
    CString sql = spec.sql;
    if (IsReminderKeyword(spec))
        sql.Format(spec.sql, value != 0 ? u"=" : u"");
    CKeywordStatement statement(base, sql, spec.bindText);
    statement.BindDouble(value);
    statement.FetchInto(output);
}

// ---- numbers ----

void CNumberExprTerm::ParseValue(const char16_t*& cursor)
{
    if (!ParseNumberValue(cursor, m_dValue, m_bWildcard))
        throw CSearchException(kErrNotNumber, Spec().id);
}

void CNumberExprTerm::Execute(CQBBase* base, const CUidVector&, CUidVector& output)
{
    const KeywordSpec& spec = Spec();
    const char16_t* noteSql = m_bWildcard ? u"SELECT uid FROM note_attr WHERE %s IS NOT NULL ORDER BY uid"
                                          : u"SELECT uid FROM note_attr WHERE %s >= ? ORDER BY uid";
    const char16_t* resourceSql = m_bWildcard ? u"SELECT note FROM resource_attr WHERE %s IS NOT NULL ORDER BY note"
                                              : u"SELECT note FROM resource_attr WHERE %s >= ? ORDER BY note";
    for (const char16_t* form : {noteSql, resourceSql}) {
        CString sql;
        sql.Format(form, spec.bindText);
        CKeywordStatement statement(base, sql, spec.bindText);
        if (!m_bWildcard)
            statement.BindDouble(m_dValue);
        statement.FetchInto(output);
    }
}

// ---- booleans ----

void CBoolExprTerm::ParseValue(const char16_t*& cursor)
{
    if (!ParseBooleanValue(cursor, m_bValue, m_bWildcard))
        throw CSearchException(kErrNotBoolean, Spec().id);
}

bool CExprTodo::GetValueText(CString& text) const
{
    text = m_bWildcard ? u"*" : (m_bValue ? u"true" : u"false");
    return true;
}

void CExprTodo::Execute(CQBBase* base, const CUidVector&, CUidVector& output)
{
    CString sql;
    if (m_bWildcard)
        sql.Format(kSpec.wildcardSql, 0);
    else if (m_bValue)
        sql.Format(kSpec.sql, 1, 3);
    else
        sql.Format(kSpec.sql, 2, 3);
    CKeywordStatement statement(base, sql, nullptr);
    statement.FetchInto(output);
}

void CExprAttachment::Execute(CQBBase* base, const CUidVector&, CUidVector& output)
{
    CKeywordStatement statement(base, m_bWildcard ? kSpec.wildcardSql : kSpec.sql, kSpec.bindText);
    if (!m_bWildcard)
        statement.BindInt(m_bValue ? 1 : 0);
    statement.FetchInto(output);
}

// ---- no value ----

void CNoValueExprTerm::ParseValue(const char16_t*& cursor)
{
    if (!AtValueEnd(cursor))
        throw CSearchException(kErrTakesNoValue, Spec().id);
}

void CExprEncryption::Execute(CQBBase* base, const CUidVector&, CUidVector& output)
{
    CKeywordStatement statement(base, kSpec.sql, nullptr);
    statement.FetchInto(output);
}

void CExprAny::ParseValue(const char16_t*& cursor)
{
    if (m_bNegated)
        throw CSearchException(kErrCannotNegate, kSpec.id);
    CNoValueExprTerm::ParseValue(cursor);
}

bool CExprAny::GetValueText(CString& text) const
{
    text.Empty();
    return false;
}

void CExprAny::Execute(CQBBase*, const CUidVector&, CUidVector&)
{
    throw CSearchException(kErrCannotRun, kSpec.id);
}

// ---- uid ----

void CExprUID::ParseValue(const char16_t*& cursor)
{
    if (!ParseUidValue(cursor, m_uValue))
        throw CSearchException(kErrNotUid, kSpec.id);
}

void CExprUID::Execute(CQBBase*, const CUidVector& candidates, CUidVector& output)
{
    if (candidates.Contains(m_uValue))
        output.Insert(m_uValue);
}

}  // namespace qbsearch
