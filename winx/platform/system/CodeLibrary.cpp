#include "platform/CodeLibrary.h"

#include "platform/Error.h"
#include "platform/Resources.h"  // ERROR_MOD_NOT_FOUND

#include <dlfcn.h>

namespace winx {

CCodeLibrary::~CCodeLibrary()
{
    Unload();
}

bool CCodeLibrary::Load(const CString& fileName)
{
    Unload();
    if (fileName.IsEmpty() || fileName.FindOneOf(u"/\\") >= 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    m_handle = dlopen(fileName.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    return true;
}

void CCodeLibrary::Unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* CCodeLibrary::Symbol(const char* name) const
{
    void* address = m_handle && name ? dlsym(m_handle, name) : nullptr;
    if (!address)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
}

}  // namespace winx
