#pragma once
// The records of the to-do tasks: a task, its repetition rule, its link to a
// note, and the holiday calendar's interface, with the factories that make
// new records under fresh identifiers.
//
// A record is a plain value holder passed around as a shared pointer to its
// interface; the accessors return modifiable references to the fields
// (identifiers and HasRule() excepted). Records have no lock: one thread
// builds and fills a record, others read it afterwards.

#include "qbclient/tasks/TaskTime.h"

#include "platform/Com.h"
#include "platform/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace TodoTasks {

// `operation`: the change the service has not seen yet.
inline constexpr std::int32_t CLSO_None = -1;
inline constexpr std::int32_t CLSO_Add = 0;
inline constexpr std::int32_t CLSO_Update = 1;
inline constexpr std::int32_t CLSO_Delete = 2;
inline constexpr std::int32_t CLSO_Sync = 100;
// `state`.
inline constexpr std::int32_t CLTS_Completed = 0;
inline constexpr std::int32_t CLTS_Uncompleted = 1;

// A new random identifier; the null GUID when none could be made.
GUID NewGuid();

class ITaskLinkNote {
public:
    virtual ~ITaskLinkNote() = default;
    virtual GUID& TaskId() = 0;
    virtual GUID& NoteGuid() = 0;
    virtual CString& NoteTitle() = 0;
    virtual CString& ShareId() = 0;
};

// The link from a task to a note; the texts start empty.
class CTaskLinkNote final : public ITaskLinkNote {
public:
    CTaskLinkNote(const GUID& taskId, const GUID& noteGuid) : m_taskId(taskId), m_noteGuid(noteGuid) {}
    GUID& TaskId() override { return m_taskId; }
    GUID& NoteGuid() override { return m_noteGuid; }
    CString& NoteTitle() override { return m_noteTitle; }
    CString& ShareId() override { return m_shareId; }

private:
    GUID m_taskId;
    GUID m_noteGuid;
    CString m_noteTitle;
    CString m_shareId;
};

class ITask {
public:
    virtual ~ITask() = default;
    virtual GUID TaskGuid() const = 0;
    virtual GUID& TaskListId() = 0;
    virtual CString& Title() = 0;
    virtual CString& Description() = 0;
    virtual TaskTime& CreateTime() = 0;
    virtual TaskTime& DueTime() = 0;
    virtual TaskTime& ReminderTime() = 0;
    virtual TaskTime& FinishedTime() = 0;
    virtual std::int32_t& SortIndex() = 0;
    virtual std::int32_t& ImportantLevel() = 0;
    virtual std::int32_t& State() = 0;
    virtual std::shared_ptr<ITaskLinkNote>& RelatedNote() = 0;
    virtual TaskTime& ClientUpdatedTime() = 0;
    virtual TaskTime& UpdatedTime() = 0;
    virtual std::int32_t& LastOperator() = 0;
    virtual std::int32_t& SyncState() = 0;
    virtual GUID& RuleId() = 0;
    virtual GUID& ParentId() = 0;
    virtual std::int32_t& ReminderType() = 0;
    virtual bool& IsIncludeTimeInDueTime() = 0;
    // The task repeats: its rule id is not the null GUID.
    virtual bool HasRule() const = 0;
};

class CTask final : public ITask {
public:
    // Created and last changed now (UTC), open, no due, no reminder.
    explicit CTask(const GUID& taskGuid);

    GUID TaskGuid() const override { return m_taskGuid; }
    GUID& TaskListId() override { return m_taskListId; }
    CString& Title() override { return m_title; }
    CString& Description() override { return m_description; }
    TaskTime& CreateTime() override { return m_createTime; }
    TaskTime& DueTime() override { return m_dueTime; }
    TaskTime& ReminderTime() override { return m_reminderTime; }
    TaskTime& FinishedTime() override { return m_finishedTime; }
    std::int32_t& SortIndex() override { return m_sortIndex; }
    std::int32_t& ImportantLevel() override { return m_importantLevel; }
    std::int32_t& State() override { return m_state; }
    std::shared_ptr<ITaskLinkNote>& RelatedNote() override { return m_taskRelatedNote; }
    TaskTime& ClientUpdatedTime() override { return m_clientUpdatedTime; }
    TaskTime& UpdatedTime() override { return m_updatedTime; }
    std::int32_t& LastOperator() override { return m_operation; }
    std::int32_t& SyncState() override { return m_syncState; }
    GUID& RuleId() override { return m_ruleId; }
    GUID& ParentId() override { return m_parentId; }
    std::int32_t& ReminderType() override { return m_reminderType; }
    bool& IsIncludeTimeInDueTime() override { return m_isIncludeTimeInDueTime; }
    bool HasRule() const override { return m_ruleId != GUID_NULL; }

private:
    GUID m_taskGuid;
    GUID m_taskListId = GUID_NULL;
    CString m_title;
    CString m_description;
    TaskTime m_createTime;
    TaskTime m_dueTime;
    TaskTime m_reminderTime;
    TaskTime m_finishedTime;
    std::int32_t m_sortIndex = 0;
    std::int32_t m_importantLevel = 0;
    std::int32_t m_state = CLTS_Uncompleted;
    std::shared_ptr<ITaskLinkNote> m_taskRelatedNote;
    GUID m_ruleId = GUID_NULL;
    GUID m_parentId = GUID_NULL;
    std::int32_t m_reminderType = 0;
    bool m_isIncludeTimeInDueTime = true;
    TaskTime m_updatedTime;
    TaskTime m_clientUpdatedTime;
    std::int32_t m_operation = CLSO_None;
    std::int32_t m_syncState = -1;
};

// The days of a custom rule, shared between copies of a rule.
using TaskRepetitionDays = std::vector<std::uint32_t>;

class ITaskRepetitionRule {
public:
    virtual ~ITaskRepetitionRule() = default;
    virtual GUID RuleGuid() const = 0;
    virtual TaskTime& CreateTime() = 0;
    virtual GUID& RefTaskGuid() = 0;
    virtual GUID& RefTaskGroupGuid() = 0;
    virtual std::int32_t& RepeatStyle() = 0;
    virtual std::int32_t& DateUnit() = 0;
    virtual std::int32_t& Interval() = 0;
    virtual std::shared_ptr<TaskRepetitionDays>& RepetitionItems() = 0;
    virtual std::int32_t& RepeatEndStyle() = 0;
    virtual TaskTime& RepeatEndDate() = 0;
    virtual std::int32_t& RepeatEndCount() = 0;
    virtual std::int32_t& RepeatCount() = 0;
    virtual bool& SkipHolidays() = 0;
    virtual bool& SkipWeekends() = 0;
    virtual bool& IsActive() = 0;
    virtual TaskTime& CopiedDate() = 0;
    virtual TaskTime& ClientUpdatedTime() = 0;
    virtual TaskTime& SyncTime() = 0;
    virtual std::int32_t& LastOperator() = 0;
    virtual std::int32_t& SyncState() = 0;
};

class CTaskRepetitionRule final : public ITaskRepetitionRule {
public:
    // Created now (UTC), inactive, no unit, interval 1, no days.
    explicit CTaskRepetitionRule(const GUID& ruleGuid);

    GUID RuleGuid() const override { return m_ruleGuid; }
    TaskTime& CreateTime() override { return m_createTime; }
    GUID& RefTaskGuid() override { return m_refTaskGuid; }
    GUID& RefTaskGroupGuid() override { return m_refTaskGroupGuid; }
    std::int32_t& RepeatStyle() override { return m_repeatStyle; }
    std::int32_t& DateUnit() override { return m_dateUnit; }
    std::int32_t& Interval() override { return m_interval; }
    std::shared_ptr<TaskRepetitionDays>& RepetitionItems() override { return m_days; }
    std::int32_t& RepeatEndStyle() override { return m_repeatEndStyle; }
    TaskTime& RepeatEndDate() override { return m_repeatEndDate; }
    std::int32_t& RepeatEndCount() override { return m_repeatEndCount; }
    std::int32_t& RepeatCount() override { return m_repeatCount; }
    bool& SkipHolidays() override { return m_skipHolidays; }
    bool& SkipWeekends() override { return m_skipWeekends; }
    bool& IsActive() override { return m_isActive; }
    TaskTime& CopiedDate() override { return m_copiedDate; }
    TaskTime& ClientUpdatedTime() override { return m_clientUpdatedTime; }
    TaskTime& SyncTime() override { return m_syncTime; }
    std::int32_t& LastOperator() override { return m_operation; }
    std::int32_t& SyncState() override { return m_syncState; }

private:
    GUID m_ruleGuid;
    TaskTime m_createTime;
    GUID m_refTaskGuid = GUID_NULL;
    GUID m_refTaskGroupGuid = GUID_NULL;
    std::int32_t m_repeatStyle = 0;
    std::int32_t m_dateUnit = -1;
    std::int32_t m_interval = 1;
    std::shared_ptr<TaskRepetitionDays> m_days = std::make_shared<TaskRepetitionDays>();
    std::int32_t m_repeatEndStyle = 0;
    TaskTime m_repeatEndDate;
    std::int32_t m_repeatEndCount = 1;
    std::int32_t m_repeatCount = 0;
    TaskTime m_copiedDate;
    bool m_skipHolidays = false;
    bool m_skipWeekends = false;
    bool m_isActive = false;
    TaskTime m_clientUpdatedTime;
    TaskTime m_syncTime;
    std::int32_t m_operation = CLSO_None;
    std::int32_t m_syncState = -1;
};

// The holiday calendar (days taken in the task zone).
class ITaskHolidays {
public:
    virtual ~ITaskHolidays() = default;
    // The day is a festival or one of a holiday's days off.
    virtual bool IsHoliday(const TaskTime& day) = 0;
    // The day is a make-up working day of a holiday.
    virtual bool IsWorkDay(const TaskTime& day) = 0;
};

// A new task, or rule, under `id`, or under a new identifier when `id` is
// the null GUID; empty when no identifier could be made. A new rule is also
// marked as added and changed now.
std::shared_ptr<ITask> MakeTask(const GUID& id);
std::shared_ptr<ITaskRepetitionRule> MakeRule(const GUID& id);

}  // namespace TodoTasks
