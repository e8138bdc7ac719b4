#pragma once
// CreateTask: turns the new-task dialog's settings into a task (and, for a
// repeating task, its repetition rule) under new identifiers and hands them
// to the task controller.

#include "qbclient/tasks/TaskRecords.h"
#include "qbclient/tasks/TaskSchedule.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>

namespace TodoTasks {

// `taskListId` is the task list's 16-byte identifier as four 32-bit words;
// `state` and `description` go to the task as given; `link` (may be empty)
// is shared with the task and records the task's identifier. `origin` and
// `source` are handed to CTaskController::AddTask, whose answer comes back;
// false when no task or rule object could be made.
bool CreateTask(const CString& title, const std::array<DWORD, 4>& taskListId, const TaskSchedule& schedule,
                std::int32_t state, const CString& description, const std::shared_ptr<ITaskLinkNote>& link,
                std::int32_t origin, const char16_t* source);

}  // namespace TodoTasks
