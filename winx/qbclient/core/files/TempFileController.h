#pragma once
// The process-wide list of temporary files (a controller singleton): files
// registered here without the keep flag are deleted when the program exits.

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/files/TempFileList.h"

class CTempFileController : public CSingletonT<CTempFileController> {
public:
    CTempFileController();
    ~CTempFileController();

    CTempFileList& GetList() { return m_list; }

    // The list's operations, for convenience.
    bool MakePath(CString& path, const char16_t* extension, const char16_t* subFolder, bool keep)
    {
        return m_list.MakePath(path, extension, subFolder, keep);
    }
    void Register(const CString& path, bool keep) { m_list.Register(path, keep); }

private:
    CTempFileList m_list;
};
