#include "qbclient/markup/notes/DeletedNoteInfoController.h"

#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include "platform/File.h"

#include <mutex>

CDeletedNoteInfoController::~CDeletedNoteInfoController()
{
    (void)Save();
}

void CDeletedNoteInfoController::SetDatabasePath(const CString& databasePath)
{
    std::lock_guard hold(m_lock);
    m_filePath = databasePath + kSuffix;
}

bool CDeletedNoteInfoController::Add(const CString& entry, bool saveNow)
{
    std::lock_guard hold(m_lock);
    m_entries.push_back(entry);
    if (saveNow)
        (void)Save();
    return true;
}

bool CDeletedNoteInfoController::Save()
{
    std::lock_guard hold(m_lock);
    if (m_entries.empty()) {
        // A missing file is no error.
        if (!m_filePath.IsEmpty() && !DeleteFileW(m_filePath.GetString()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
        return !m_filePath.IsEmpty();
    }
    CXMLDocument document;
    if (!document.CreateRoot(u"root"))
        return false;
    for (const CString& entry : m_entries) {
        CXMLElement* item = document.GetRoot()->AddChildElement(u"item");
        if (!item || !item->AddAttribute(u"guidNote", entry))
            return false;
    }
    return !m_filePath.IsEmpty() && document.SaveToFile(m_filePath, 0);
}
