#pragma once
// Whether the machine has a network connection, as the internet functions'
// connected-state query answers it: connected when a network interface
// other than loopback is up and has an address. Tests set the answer.

#include "platform/Types.h"

#include <optional>

inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;

// TRUE when connected; `flags` (may be null) gets INTERNET_CONNECTION_LAN
// then, else INTERNET_CONNECTION_OFFLINE. `reserved` must be 0.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

namespace winx {

// Replaces the answer of InternetGetConnectedState for the whole process
// (nullopt asks the system again). For tests.
void SetConnectedStateOverride(std::optional<bool> connected);

}  // namespace winx
