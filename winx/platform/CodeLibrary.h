#pragma once
// CCodeLibrary stands for LoadLibraryW / GetProcAddress / FreeLibrary of a
// code module: one of the program's own shared libraries loaded by file
// name at run time, when a caller must work on without it. The name is
// looked for the way the dynamic loader looks for the program's own
// libraries (the program's library folder), never in the current folder.

#include "platform/String.h"
#include "platform/Types.h"

// A module was loaded but does not export the name asked for.
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

namespace winx {

class CCodeLibrary {
public:
    CCodeLibrary() = default;
    ~CCodeLibrary();
    CCodeLibrary(const CCodeLibrary&) = delete;
    CCodeLibrary& operator=(const CCodeLibrary&) = delete;

    // Loads the library of that file name ("libQBFatInk.so"); a name with a
    // path separator is refused. False, with ERROR_MOD_NOT_FOUND, when it is
    // not there or does not load. A loaded library is unloaded first.
    bool Load(const CString& fileName);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }

    // The address of an exported function; null (ERROR_PROC_NOT_FOUND) when
    // the library does not export it or is not loaded.
    void* Symbol(const char* name) const;
    template <class Function>
    Function SymbolAs(const char* name) const
    {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* m_handle = nullptr;
};

}  // namespace winx
