// A second process for the registry tests: writes `count` DWORD values named
// <prefix>0, <prefix>1, ... (each holding its index) under
// HKEY_CURRENT_USER\<key>, each write its own call, and creates the sub-key
// "Shared<i % 4>" on the way, the same sub-keys that a twin process creates.
//
//   RegistryWriter <key> <prefix> <count>
//
// Exits 0 when every write succeeded; otherwise prints the failed call's code.

#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: RegistryWriter <key> <prefix> <count>\n");
        return 2;
    }
    const CString keyPath(argv[1]);
    const CString prefix(argv[2]);
    const int count = std::atoi(argv[3]);

    winx::CRegKey key;
    LSTATUS status = key.Create(HKEY_CURRENT_USER, keyPath);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "RegCreateKeyExW failed: %d\n", static_cast<int>(status));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        CString name;
        name.Format(u"%s%d", prefix.GetString(), i);
        status = key.SetDWORDValue(name, static_cast<DWORD>(i));
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "RegSetValueExW failed: %d\n", static_cast<int>(status));
            return 1;
        }
        CString shared;
        shared.Format(u"Shared%d", i % 4);
        winx::CRegKey sub;
        status = sub.Create(key, shared);
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "RegCreateKeyExW failed: %d\n", static_cast<int>(status));
            return 1;
        }
    }
    return 0;
}
