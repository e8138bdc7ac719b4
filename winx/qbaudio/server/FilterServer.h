#pragma once
// The library's in-process server: the class table, the class factories
// and the exports by which the player helper creates and registers the
// filters.

#include "platform/Media.h"

struct IClassFactory : IUnknown {
    static constexpr IID Iid = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = IUnknown;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

namespace qbaudio {

using CreateFilterFunction = CUnknown* (*)(LPUNKNOWN outer, HRESULT* result);

// One row of the class table.
struct CFactoryTemplate {
    const char16_t* name;
    CLSID clsid;
    CreateFilterFunction create;
    GUID inputSubtype;
    GUID inputMajor;
    GUID outputMajor;
    GUID outputSubtype;
};

// The ten filters, in registration order.
const std::vector<CFactoryTemplate>& FactoryTemplates();

// Merit of every filter of the library.
inline constexpr DWORD MERIT_NORMAL = 0x00600000;

}  // namespace qbaudio

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
