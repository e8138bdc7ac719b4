// QBScript: the scripting tool. One run executes one command on an
// account's local note database and reports its changes to a running main
// program.

#include "qbscript/ScriptStartup.h"

int main(int argc, char** argv)
{
    return RunQBScript(argc, argv);
}
