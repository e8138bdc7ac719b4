#pragma once
// CTaskController: the one entry into the to-do tasks for the rest of the
// program, a process-wide singleton (created on first use, deleted at exit).
//
// The controller is a facade: its operations forward to the implementation
// that the tasks feature registers once its task database exists
// (SetImplementation). Until then, and after the implementation is taken
// away, every operation answers "nothing done": false, or an empty pointer.
//
// Threads: the implementation is swapped under a lock and each operation
// works on the implementation it found when it started.

#include "qbclient/tasks/TaskRecords.h"

#include "qbclient/core/lifetime/Singleton.h"

#include <memory>
#include <mutex>

namespace TodoTasks {

// Who makes a change: the user through a window, the task sync, the
// repetition of tasks.
inline constexpr std::int32_t kOriginUser = 0;
inline constexpr std::int32_t kOriginSync = 1;
inline constexpr std::int32_t kOriginRepeat = 2;

// What the task store of the tasks feature answers.
class ITasksController {
public:
    virtual ~ITasksController() = default;
    // Stores a new task and its rule (may be empty); true when stored.
    // `source` names the caller for the change listeners.
    virtual bool AddTask(std::int32_t origin, const char16_t* source, const std::shared_ptr<ITask>& task,
                         const std::shared_ptr<ITaskRepetitionRule>& rule) = 0;
    // The holiday calendar; empty while there is none.
    virtual std::shared_ptr<ITaskHolidays> GetHolidays() = 0;
};

}  // namespace TodoTasks

class CTaskController : public CSingletonT<CTaskController>, public TodoTasks::ITasksController {
public:
    CTaskController() = default;
    CTaskController(const CTaskController&) = delete;
    CTaskController& operator=(const CTaskController&) = delete;

    // Shares the implementation; null takes it away again.
    void SetImplementation(std::shared_ptr<TodoTasks::ITasksController> implementation);

    // False without an implementation, a task or a task identifier.
    bool AddTask(std::int32_t origin, const char16_t* source, const std::shared_ptr<TodoTasks::ITask>& task,
                 const std::shared_ptr<TodoTasks::ITaskRepetitionRule>& rule) override;
    std::shared_ptr<TodoTasks::ITaskHolidays> GetHolidays() override;

private:
    std::shared_ptr<TodoTasks::ITasksController> Implementation() const;

    mutable std::mutex m_lock;
    std::shared_ptr<TodoTasks::ITasksController> m_implementation;
};
