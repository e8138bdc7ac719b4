#include "qbclient/tasks/TaskRecords.h"

namespace TodoTasks {

GUID NewGuid()
{
    GUID guid = GUID_NULL;
    if (FAILED(CoCreateGuid(&guid)))
        return GUID_NULL;
    return guid;
}

CTask::CTask(const GUID& taskGuid)
    : m_taskGuid(taskGuid), m_createTime(TaskTime::Now(kUtcZone)), m_clientUpdatedTime(m_createTime)
{
}

CTaskRepetitionRule::CTaskRepetitionRule(const GUID& ruleGuid)
    : m_ruleGuid(ruleGuid), m_createTime(TaskTime::Now(kUtcZone))
{
}

std::shared_ptr<ITask> MakeTask(const GUID& id)
{
    const GUID guid = id == GUID_NULL ? NewGuid() : id;
    if (guid == GUID_NULL)
        return nullptr;
    return std::make_shared<CTask>(guid);
}

std::shared_ptr<ITaskRepetitionRule> MakeRule(const GUID& id)
{
    const GUID guid = id == GUID_NULL ? NewGuid() : id;
    if (guid == GUID_NULL)
        return nullptr;
    auto rule = std::make_shared<CTaskRepetitionRule>(guid);
    rule->LastOperator() = CLSO_Add;
    rule->ClientUpdatedTime() = TaskTime::Now(kUtcZone);
    return rule;
}

}  // namespace TodoTasks
