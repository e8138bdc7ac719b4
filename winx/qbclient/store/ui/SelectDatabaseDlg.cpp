#include "qbclient/store/ui/SelectDatabaseDlg.h"

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/files/Paths.h"

bool CSelectDatabaseDlg::OnInitDialog()
{
    m_databaseNames.clear();
    CBaseController::ListDatabases(m_databaseNames, true);
    for (CString& name : m_databaseNames)
        RemoveExtension(name);
    m_okEnabled = false;
    return true;
}

void CSelectDatabaseDlg::OnLiteListSelChanged(int row)
{
    const bool valid = row >= 0 && static_cast<size_t>(row) < m_databaseNames.size();
    m_okEnabled = valid;
    m_selectedName = valid ? m_databaseNames[static_cast<size_t>(row)] : CString();
}

bool CSelectDatabaseDlg::OnCommand(UINT id)
{
    if (id != ID_OK && id != ID_CANCEL)
        return false;
    // Enter does nothing while no database is chosen.
    if (id == ID_OK && !m_okEnabled)
        return true;
    m_result = id;
    return true;
}
