#include "qbclient/tasks/CreateTask.h"

#include "qbclient/tasks/TaskController.h"

#include <cstring>

namespace TodoTasks {

bool CreateTask(const CString& title, const std::array<DWORD, 4>& taskListId, const TaskSchedule& schedule,
                std::int32_t state, const CString& description, const std::shared_ptr<ITaskLinkNote>& link,
                std::int32_t origin, const char16_t* source)
{
    const std::shared_ptr<ITask> task = MakeTask(GUID_NULL);
    if (!task)
        return false;
    const GUID taskGuid = task->TaskGuid();

    task->Title() = title;
    static_assert(sizeof(GUID) == sizeof(taskListId));
    std::memcpy(&task->TaskListId(), taskListId.data(), sizeof(GUID));
    task->IsIncludeTimeInDueTime() = schedule.dueHasTime;
    task->DueTime() = schedule.due.TruncateToMinute();
    task->State() = state;
    task->Description() = description;
    if (link) {
        link->TaskId() = taskGuid;
        task->RelatedNote() = link;
    }
    task->ReminderType() = schedule.reminderKind;
    if (schedule.reminderKind != kReminderNone)
        task->ReminderTime() = schedule.reminderTime.TruncateToMinute();

    std::shared_ptr<ITaskRepetitionRule> rule;
    if (schedule.IsRepeating()) {
        rule = MakeRule(GUID_NULL);
        if (!rule)
            return false;
        const TaskSchedule::RepeatRule& repeat = schedule.repeat;
        rule->RepeatStyle() = repeat.type;
        rule->DateUnit() = repeat.unit;
        rule->Interval() = repeat.interval;
        rule->RepetitionItems() = std::make_shared<TaskRepetitionDays>(repeat.days.begin(), repeat.days.end());
        rule->RepeatEndStyle() = repeat.endKind;
        rule->RepeatEndCount() = repeat.endCount;
        rule->RepeatEndDate() = repeat.endDate;
        rule->SkipHolidays() = repeat.skipHolidays;
        rule->SkipWeekends() = repeat.skipWeekends;
        // The task on which the repetition is set up heads its series.
        rule->RefTaskGuid() = taskGuid;
        rule->RefTaskGroupGuid() = taskGuid;
        task->ParentId() = taskGuid;
        task->RuleId() = rule->RuleGuid();
    }

    CTaskController* controller = CTaskController::Instance();
    return controller != nullptr && controller->AddTask(origin, source, task, rule);
}

}  // namespace TodoTasks
