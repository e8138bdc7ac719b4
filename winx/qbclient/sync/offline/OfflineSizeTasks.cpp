#include "qbclient/sync/offline/OfflineSizeTasks.h"

#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/core/encoding/Utf8.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include <cstdlib>
#include <optional>

namespace qbsync {

namespace {

constexpr const char16_t* kResourceSizeSql =
    u"\n SELECT N.notebook_uid, SUM(N.size) AS total  \n FROM note_attr as N \n WHERE N.notebook_uid != 0 AND "
    u"N.notebook_uid IS NOT NULL\n GROUP BY N.notebook_uid \n ";
constexpr const char16_t* kLargeResourceSql =
    u"\nSELECT NB.uid, R.size \n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid) \n INNER JOIN "
    u"notebook_attr AS NB ON N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != 0x10 AND "
    u"R.mime_flag != 0x40) OR R.mime_flag IS NULL)\n WHERE  R.mime != 'application/pdf' OR (R.mime = "
    u"'application/pdf' AND R.size < {0})\n";
constexpr const char16_t* kFullySyncedNotesSql =
    u"\n SELECT SUM(N.size) AS total\n  FROM (note_attr AS N INNER JOIN notebook_attr AS NB ON N.notebook_uid = "
    u"NB.uid AND NB.full_sync = 1)\n ";
constexpr const char16_t* kFullySyncedLargeSql =
    u"\n SELECT SUM(R.size)\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) \n INNER JOIN "
    u"notebook_attr AS NB ON N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != 0x10 AND "
    u"R.mime_flag != 0x40) OR R.mime_flag IS NULL)\n WHERE R.size >= {0} AND NB.full_sync = 1";
constexpr const char16_t* kLargePdfSql =
    u"\n SELECT SUM(R.size)\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) \n INNER JOIN "
    u"notebook_attr AS NB ON N.notebook_uid = NB.uid\n WHERE R.size >= {0} AND  R.mime = 'application/pdf' \n";
constexpr const char16_t* kNotKeptFilter = u"\n\tOR (NB.full_sync = 1 AND R.size >= {0})\n";
constexpr const char16_t* kNotKeptSql =
    u"\n SELECT R.uid, R.mime, R.size\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) INNER "
    u"JOIN notebook_attr AS NB ON  N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != 0x10 AND "
    u"R.mime_flag != 0x40) OR R.mime_flag IS NULL)\n WHERE NB.full_sync != 1 OR NB.full_sync IS NULL {0}\n";
constexpr const char16_t* kIncompleteNotebookSql =
    u"\nSELECT NB.uid, R.uid, R.size\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) \n "
    u"INNER JOIN notebook_attr AS NB ON N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != 0x10 "
    u"AND R.mime_flag != 0x40) OR R.mime_flag IS NULL) AND ( NB.full_sync != 1 OR NB.full_sync IS NULL )\n WHERE "
    u"R.mime != 'application/pdf' OR (R.mime = 'application/pdf' AND R.size < {0})\n";
constexpr const char16_t* kNotKeptByClassSql =
    u"\nSELECT R.uid, R.size, R.mime\n FROM (resource_attr AS R LEFT JOIN note_attr AS N ON R.note = N.uid ) \n "
    u"INNER JOIN notebook_attr AS NB ON N.notebook_uid = NB.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != 0x10 "
    u"AND R.mime_flag != 0x40) OR R.mime_flag IS NULL)\n WHERE NB.full_sync != 1 OR NB.full_sync IS NULL {0}\n";

constexpr int kModeNoteSizes = 1;
constexpr int kModeLargeResources = 2;

// Fills "{0}" with a number: nothing but digits ever reaches the SQL.
CString WithNumber(const char16_t* sql, ULONGLONG number)
{
    CString digits;
    digits.Format(u"%I64u", number);
    CString out;
    return FormatText1(out, sql, digits);
}

// Fills "{0}" with one of this file's fixed SQL fragments (or nothing).
CString WithFragment(const char16_t* sql, const CString& fragment)
{
    CString out;
    return FormatText1(out, sql, fragment);
}

// A column read as text: a decimal count, at most 4294967295; nothing for
// NULL or an empty text.
std::optional<ULONGLONG> TextSize(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text || !*text)
        return std::nullopt;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value;
}

UINT IntColumn(sqlite3_stmt* statement, int column)
{
    return static_cast<UINT>(sqlite3_column_int(statement, column));
}

CString MimeColumn(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    CString mime;
    if (text)
        AppendUtf8ToString(text, static_cast<UINT>(sqlite3_column_bytes(statement, column)), mime);
    return mime;
}

// The extra condition of the "not kept" queries: resources of fully synced
// notebooks at or above the limit.
CString NotKeptFilter(ULONGLONG limitBytes)
{
    return limitBytes == 0 ? CString() : WithNumber(kNotKeptFilter, limitBytes);
}

}  // namespace

int ResourceClassKey(UINT mimeFlags)
{
    return (mimeFlags & 0x3FF20) != 0 ? static_cast<int>(mimeFlags) : -1;
}

void COfflineSizeTask::ForEachRow(const CString& sql, const std::function<void(sqlite3_stmt*)>& row) const
{
    CSQLiteConnectionRef connection(m_base);
    CSQLiteStatement statement(connection, sql);
    while (statement.StepRow())
        row(statement.Get());
}

ULONGLONG COfflineSizeTask::LimitBytes()
{
    return GetAutoDownloadLimitBytes();
}

// ---- CalcResourceSizeTask ----

CalcResourceSizeTask::CalcResourceSizeTask(CQBBase* base, int mode, UINT limitMb,
                                           std::weak_ptr<CalcNotebookNoteSizeDelegate> delegate)
    : COfflineSizeTask(base, u"CalcAutoSyncNoteSize"), m_delegate(std::move(delegate)), m_mode(mode),
      m_limitMb(limitMb)
{
}

void CalcResourceSizeTask::SumNoteSizes()
{
    ForEachRow(kResourceSizeSql, [this](sqlite3_stmt* row) {
        const UINT notebook = IntColumn(row, 0);
        const std::optional<ULONGLONG> total = TextSize(row, 1);
        if (notebook != 0 && total)
            m_result[notebook] = *total;
    });
}

void CalcResourceSizeTask::SumLargeResources()
{
    const ULONGLONG limitBytes = AutoDownloadLimitBytes(m_limitMb);
    if (limitBytes == 0)
        return;
    ForEachRow(WithNumber(kLargeResourceSql, PdfSizeCut), [this, limitBytes](sqlite3_stmt* row) {
        const UINT notebook = IntColumn(row, 0);
        const int size = sqlite3_column_int(row, 1);
        if (notebook == 0 || static_cast<LONGLONG>(size) < static_cast<LONGLONG>(limitBytes))
            return;
        m_result[notebook] += static_cast<ULONGLONG>(size);
    });
}

bool CalcResourceSizeTask::ExecuteTask()
{
    CSharedLockGuard hold(&m_base->GetLock());
    if (m_mode == kModeNoteSizes)
        SumNoteSizes();
    else if (m_mode == kModeLargeResources)
        SumLargeResources();
    if (auto delegate = m_delegate.lock())
        delegate->OnTaskFinished(this);
    return true;
}

// ---- CalcAutoSyncNoteSizeTask ----

CalcAutoSyncNoteSizeTask::CalcAutoSyncNoteSizeTask(CQBBase* base, int mode,
                                                   std::weak_ptr<CalcAutoSyncDataSizeDelegate> delegate)
    : COfflineSizeTask(base, u"CalcAutoSyncNoteSize"), m_mode(mode), m_delegate(std::move(delegate))
{
}

ULONGLONG CalcAutoSyncNoteSizeTask::SumText(const CString& sql) const
{
    ULONGLONG sum = 0;
    bool first = true;
    ForEachRow(sql, [&](sqlite3_stmt* row) {
        if (first)
            sum = TextSize(row, 0).value_or(0);
        first = false;
    });
    return sum;
}

void CalcAutoSyncNoteSizeTask::SumFullySynced(ULONGLONG limitBytes)
{
    m_total = SumText(kFullySyncedNotesSql);
    if (limitBytes == 0)
        return;
    const ULONGLONG large = SumText(WithNumber(kFullySyncedLargeSql, limitBytes));
    const ULONGLONG largePdfs = SumText(WithNumber(kLargePdfSql, PdfSizeCut));
    m_total = m_total + largePdfs - large;
}

void CalcAutoSyncNoteSizeTask::SumNotKept(ULONGLONG limitBytes)
{
    ForEachRow(WithFragment(kNotKeptSql, NotKeptFilter(limitBytes)), [this](sqlite3_stmt* row) {
        const UINT resource = IntColumn(row, 0);
        if (resource == 0 || !m_base->IsResourceDataAvailable(resource))
            return;
        const ULONGLONG size = TextSize(row, 2).value_or(0);
        const DWORD flags = CMimeTypeHelper::GetMimeTypeFlags(MimeColumn(row, 1).GetString());
        if ((flags & MIMETYPE_FLAG_PDF) == 0 || size < PdfSizeCut)
            m_total += size;
    });
}

bool CalcAutoSyncNoteSizeTask::ExecuteTask()
{
    CSharedLockGuard hold(&m_base->GetLock());
    const ULONGLONG limitBytes = LimitBytes();
    const bool known = m_mode == kModeNoteSizes || m_mode == kModeLargeResources;
    if (m_mode == kModeNoteSizes)
        SumFullySynced(limitBytes);
    else if (m_mode == kModeLargeResources)
        SumNotKept(limitBytes);
    if (auto delegate = m_delegate.lock())
        delegate->OnTaskFinished(this);
    return known;
}

// ---- CCalcIncompleteSyncNotebookSizeTask ----

CCalcIncompleteSyncNotebookSizeTask::CCalcIncompleteSyncNotebookSizeTask(
    CQBBase* base, std::weak_ptr<CalcIncompleteSyncNotebookSizeDelegate> delegate)
    : COfflineSizeTask(base, u"IncompleteSyncNotebookSize"), m_delegate(std::move(delegate))
{
}

bool CCalcIncompleteSyncNotebookSizeTask::ExecuteTask()
{
    const CString sql = WithNumber(kIncompleteNotebookSql, PdfSizeCut);
    CSharedLockGuard hold(&m_base->GetLock());
    ForEachRow(sql, [this](sqlite3_stmt* row) {
        const UINT notebook = IntColumn(row, 0);
        const UINT resource = IntColumn(row, 1);
        if (notebook == 0 || !m_base->IsResourceDataAvailable(resource))
            return;
        if (const std::optional<ULONGLONG> size = TextSize(row, 2))
            m_result[notebook] += *size;
    });
    if (auto delegate = m_delegate.lock())
        delegate->OnTaskFinished(this);
    return true;
}

// ---- CalcDontAutoDownloadResoucesSizeTask ----

CalcDontAutoDownloadResoucesSizeTask::CalcDontAutoDownloadResoucesSizeTask(
    CQBBase* base, std::weak_ptr<CalcDontAutoDownloadResoucesSizeDelegate> delegate)
    : COfflineSizeTask(base, u"DontAutoDownloadResoucesSize"), m_delegate(std::move(delegate))
{
}

bool CalcDontAutoDownloadResoucesSizeTask::ExecuteTask()
{
    const CString sql = WithFragment(kNotKeptByClassSql, NotKeptFilter(LimitBytes()));
    CSharedLockGuard hold(&m_base->GetLock());
    ForEachRow(sql, [this](sqlite3_stmt* row) {
        const UINT resource = IntColumn(row, 0);
        if (resource == 0 || !m_base->IsResourceDataAvailable(resource))
            return;
        const UINT size = IntColumn(row, 1);
        const DWORD flags = CMimeTypeHelper::GetMimeTypeFlags(MimeColumn(row, 2).GetString());
        if ((flags & MIMETYPE_FLAG_PDF) != 0 && size >= PdfSizeCut)
            return;
        ResourceClassSize& entry = m_result[ResourceClassKey(flags)];
        entry.totalBytes += size;
        entry.resourceUids.push_back(resource);
    });
    if (auto delegate = m_delegate.lock())
        delegate->OnTaskFinished(this);
    return true;
}

}  // namespace qbsync
