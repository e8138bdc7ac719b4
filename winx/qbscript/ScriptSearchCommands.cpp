// exportNotes, printNotes and showNotes: they wait for the local search.

#include "qbscript/ScriptCommands.h"

bool CQBScriptExportNotes::Execute()
{
    ReportError(u"Search is not available in this build");
    return false;
}

bool CQBScriptPrintNotes::Execute()
{
    ReportError(u"Search is not available in this build");
    return false;
}

bool CQBScriptShowNotes::Execute()
{
    ReportError(u"Search is not available in this build");
    return false;
}
