#pragma once
// The sync run that syncDatabase starts once the account is signed in. The
// sync engine registers it at the tool's start-up; the command only knows
// this one call. The run returns true when it completed; `stop` is set when
// the user pressed Ctrl+C and the run should end early.

#include <atomic>
#include <functional>

class CQBBase;

using ScriptSyncRun = std::function<bool(CQBBase& base, const std::atomic<bool>& stop)>;

void SetScriptSyncRun(ScriptSyncRun run);
const ScriptSyncRun& GetScriptSyncRun();
