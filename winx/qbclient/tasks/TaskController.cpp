#include "qbclient/tasks/TaskController.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"

using namespace TodoTasks;

void CTaskController::SetImplementation(std::shared_ptr<ITasksController> implementation)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_implementation = std::move(implementation);
}

std::shared_ptr<ITasksController> CTaskController::Implementation() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_implementation;
}

bool CTaskController::AddTask(std::int32_t origin, const char16_t* source, const std::shared_ptr<ITask>& task,
                              const std::shared_ptr<ITaskRepetitionRule>& rule)
{
    CBlockProfiler profiler(u"CTaskController::AddTask: executed in ", u"\n");
    QB_LOG_DEBUG(u"CTaskController::AddTask() \n");
    const auto implementation = Implementation();
    if (!implementation || !task || task->TaskGuid() == GUID_NULL)
        return false;
    return implementation->AddTask(origin, source, task, rule);
}

std::shared_ptr<ITaskHolidays> CTaskController::GetHolidays()
{
    CBlockProfiler profiler(u"CTaskController::GetHolidays: executed in ", u"\n");
    QB_LOG_DEBUG(u"CTaskController::GetHolidays() \n");
    const auto implementation = Implementation();
    return implementation ? implementation->GetHolidays() : nullptr;
}
