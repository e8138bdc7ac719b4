// The operations of the notebook, note and import commands on the open
// database.

#include "qbscript/QBScript.h"

#include "qbscript/QBScriptCmd.h"
#include "qbscript/ScriptNoteBuilder.h"
#include "qbscript/ScriptNotebookHelper.h"

#include "qbclient/core/threads/Lock.h"
#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/notedb/QBBase.h"

bool CQBScript::ListNotebooks(int typeFilter)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const UINT list = m_base.Aid(AttrDict::NOTEBOOKS);
    std::vector<UINT> notebooks;
    m_base.GetForwardLinks(notebooks, list, list);
    const bool business = m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::BUSINESS_ID)) != 0;
    if ((typeFilter == kScriptNotebookAll || typeFilter == kScriptNotebookBusiness) && business)
        m_base.GetBusinessLinkedNotebooks(notebooks);
    for (UINT notebook : notebooks) {
        bool listed = true;
        switch (typeFilter) {
        case kScriptNotebookLocal:
            listed = m_base.GetNotebookTypeFlags(notebook) == 2;
            break;
        case kScriptNotebookSynced:
            listed = m_base.GetNotebookTypeFlags(notebook) == 0;
            break;
        case kScriptNotebookPublished:
            listed = m_base.GetNotebookTypeFlags(notebook) == 4;
            break;
        case kScriptNotebookBusiness:
            listed = m_base.IsBusinessNotebook(notebook);
            break;
        default:
            break;
        }
        if (!listed)
            continue;
        CString name = m_base.GetItemNameString(notebook, false);
        if (name.IsEmpty())
            name.Format(u"%u", notebook);
        WriteStdout(name + u"\n");
    }
    std::fflush(stdout);
    return true;
}

bool CQBScript::CreateNotebook(const CString& name, int type)
{
    CScriptNotebookHelper helper(m_base);
    if (helper.CreateNotebookChecked(name, type))
        return true;
    ReportError(helper.GetLastError().GetString());
    return false;
}

bool CQBScript::CreateNoteFromSource(const CString& source, const CString& notebook, const CString& title,
                                     const std::vector<CString>& tags, const std::vector<CString>& attachments,
                                     double date, int type)
{
    CScriptNoteBuilder builder(m_base, m_errors);
    return builder.CreateNoteFromSource(source, title, notebook, {tags, attachments, date, type});
}

bool CQBScript::CreateNoteFromText(const CString& text, const CString& notebook, const CString& title,
                                   const std::vector<CString>& tags, const std::vector<CString>& attachments,
                                   double date, int type)
{
    CScriptNoteBuilder builder(m_base, m_errors);
    return builder.CreateNoteFromText(text, title, notebook, {tags, attachments, date, type});
}

namespace {

// "Imported notes", or the first of "Imported notes [2]", "[3]", ... that
// no notebook of the account has.
CString UniqueImportNotebookName(CQBBase& base)
{
    CString name(u"Imported notes");
    for (UINT suffix = 2; base.FindNotebookByName(name.GetString()) || base.FindLinkedNotebookByName(name.GetString());
         ++suffix)
        name.Format(u"Imported notes [%u]", suffix);
    return name;
}

}  // namespace

bool CQBScript::ImportNotes(const CString& source, const CString& notebookName, int type)
{
    CBuffer data;
    if (!LoadNoteSource(m_errors, source, data))
        return false;
    CScriptNotebookHelper helper(m_base);
    UINT notebook = 0;
    if (!notebookName.IsEmpty())
        notebook = helper.FindOrCreateTargetNotebook(notebookName, type);
    else if (!(notebook = m_base.GetDefaultBusinessNotebook(false)))
        notebook = helper.FindOrCreateTargetNotebook(UniqueImportNotebookName(m_base), kScriptNotebookLocal);
    if (!notebook) {
        ReportError(helper.GetLastError().GetString());
        return false;
    }
    struct CImportProgress final : CQBImportProgress {
    } progress;
    CQBImport import(m_base, notebook, m_base.GetItemNameString(notebook, false), &progress);
    if (import.ImportMemory(data.GetData(), data.GetSize(), 0))
        return true;
    CString text = GetImportErrorName(import.GetError());
    if (!import.GetErrorText().IsEmpty())
        text.AppendFormat(u" (%s)", import.GetErrorText());
    ReportErrorF(u"Import failed, error: %s", text);
    return false;
}
