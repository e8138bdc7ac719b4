#include "qbclient/app/base/program/EditorHostCommands.h"

bool IsEditorHostCommand(UINT commandId)
{
    if (commandId >= 32500 && commandId <= 32608)
        return true;
    if (commandId < 32040 || commandId > 32068)
        return false;
    return commandId != 32051 && !(commandId >= 32056 && commandId <= 32059);
}
