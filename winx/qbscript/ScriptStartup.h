#pragma once
// The scripting tool's entry routine: the program-wide objects and what the
// tool registers with the layers below it, the argument list, the command,
// and the exit code (0 when the command succeeded, 1 otherwise).

int RunQBScript(int argc, char** argv);
