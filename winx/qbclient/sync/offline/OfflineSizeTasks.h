#pragma once
// The offline-size calculations: tasks of the background I/O thread
// (CBaseIOThread) that measure what keeping notebooks fully offline costs on
// disk, and how much locally held attachment data the current offline
// settings would not keep. Each runs its SQL over the typed attribute tables
// and hands its result to a delegate on the I/O thread, with the database's
// read lock held. Delegates are held weakly: one whose owner is gone is not
// called. Images and ink never count in the resource sums; PDFs of
// PdfSizeCut or more are left out (SelectiveSyncSettings.h).
//
// Only numbers and fixed SQL text are ever put into the statements.

#include "qbclient/store/notedb/BaseIOThreadTask.h"

#include "platform/String.h"

#include <sqlite3.h>
#include "platform/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CQBBase;

namespace qbsync {

class CalcResourceSizeTask;
class CalcAutoSyncNoteSizeTask;
class CCalcIncompleteSyncNotebookSizeTask;
class CalcDontAutoDownloadResoucesSizeTask;

class CalcNotebookNoteSizeDelegate {
public:
    virtual ~CalcNotebookNoteSizeDelegate() = default;
    virtual void OnTaskFinished(CalcResourceSizeTask* task) = 0;
};

class CalcAutoSyncDataSizeDelegate {
public:
    virtual ~CalcAutoSyncDataSizeDelegate() = default;
    virtual void OnTaskFinished(CalcAutoSyncNoteSizeTask* task) = 0;
};

class CalcIncompleteSyncNotebookSizeDelegate {
public:
    virtual ~CalcIncompleteSyncNotebookSizeDelegate() = default;
    virtual void OnTaskFinished(CCalcIncompleteSyncNotebookSizeTask* task) = 0;
};

class CalcDontAutoDownloadResoucesSizeDelegate {
public:
    virtual ~CalcDontAutoDownloadResoucesSizeDelegate() = default;
    virtual void OnTaskFinished(CalcDontAutoDownloadResoucesSizeTask* task) = 0;
};

// Locally held attachment data of one resource class.
struct ResourceClassSize {
    UINT totalBytes = 0;  // wraps above 4 GiB, as stored totals always did
    CString name;         // left empty by the task
    std::vector<UINT> resourceUids;
};

using NotebookSizeMap = std::map<UINT, ULONGLONG>;
using ResourceClassSizeMap = std::map<int, ResourceClassSize>;

// The class key of a resource's MIME flags: the flags for a class the cache
// dialog lists, else -1 (any other class).
int ResourceClassKey(UINT mimeFlags);

// What the four tasks share: the database and the statement loop.
class COfflineSizeTask : public CBaseIOThreadTask {
public:
    const CString& GetName() const { return m_name; }

protected:
    COfflineSizeTask(CQBBase* base, const char16_t* name) : m_base(base), m_name(name) {}

    // Steps the statement of `sql` on this thread's connection, calling
    // `row` for each row; a failed step ends the loop as if done.
    void ForEachRow(const CString& sql, const std::function<void(sqlite3_stmt*)>& row) const;
    // The byte limit of the stored offline limit (64-bit, at most 200 MB).
    static ULONGLONG LimitBytes();

    CQBBase* const m_base;

private:
    const CString m_name;
};

// Mode 1: note sizes per notebook. Mode 2: per notebook, bytes of resources
// at or above the limit.
class CalcResourceSizeTask : public COfflineSizeTask {
public:
    CalcResourceSizeTask(CQBBase* base, int mode, UINT limitMb, std::weak_ptr<CalcNotebookNoteSizeDelegate> delegate);

    int GetMode() const { return m_mode; }
    UINT GetLimit() const { return m_limitMb; }
    const NotebookSizeMap& GetResult() const { return m_result; }

protected:
    bool ExecuteTask() override;

private:
    void SumNoteSizes();
    void SumLargeResources();

    NotebookSizeMap m_result;
    std::weak_ptr<CalcNotebookNoteSizeDelegate> m_delegate;
    const int m_mode;
    const UINT m_limitMb;
};

// Mode 1: disk size of the fully synced notebooks. Mode 2: attachment data
// held locally that the offline settings do not keep.
class CalcAutoSyncNoteSizeTask : public COfflineSizeTask {
public:
    CalcAutoSyncNoteSizeTask(CQBBase* base, int mode, std::weak_ptr<CalcAutoSyncDataSizeDelegate> delegate);

    int GetMode() const { return m_mode; }
    ULONGLONG GetTotal() const { return m_total; }

protected:
    bool ExecuteTask() override;

private:
    ULONGLONG SumText(const CString& sql) const;
    void SumFullySynced(ULONGLONG limitBytes);
    void SumNotKept(ULONGLONG limitBytes);

    const int m_mode;
    ULONGLONG m_total = 0;
    std::weak_ptr<CalcAutoSyncDataSizeDelegate> m_delegate;
};

// Per notebook that is not fully synced: attachment data held locally.
class CCalcIncompleteSyncNotebookSizeTask : public COfflineSizeTask {
public:
    CCalcIncompleteSyncNotebookSizeTask(CQBBase* base, std::weak_ptr<CalcIncompleteSyncNotebookSizeDelegate> delegate);

    const NotebookSizeMap& GetResult() const { return m_result; }

protected:
    bool ExecuteTask() override;

private:
    NotebookSizeMap m_result;
    std::weak_ptr<CalcIncompleteSyncNotebookSizeDelegate> m_delegate;
};

// Locally held attachment data the offline settings do not keep, by class.
class CalcDontAutoDownloadResoucesSizeTask : public COfflineSizeTask {
public:
    CalcDontAutoDownloadResoucesSizeTask(CQBBase* base,
                                         std::weak_ptr<CalcDontAutoDownloadResoucesSizeDelegate> delegate);

    const ResourceClassSizeMap& GetResult() const { return m_result; }

protected:
    bool ExecuteTask() override;

private:
    ResourceClassSizeMap m_result;
    std::weak_ptr<CalcDontAutoDownloadResoucesSizeDelegate> m_delegate;
};

}  // namespace qbsync
