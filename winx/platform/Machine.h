#pragma once
// The machine's identity: its computer name and the serial number of its
// system volume, with the Win32 shapes.
//
// The computer name is the host name (gethostname): the DNS forms split it
// at its first dot; the NetBIOS forms are its first label in upper case, at
// most 15 characters. There is no cluster, so the physical and the plain
// forms agree.
//
// A volume serial number has no counterpart here. What the program uses it
// for is a stable, per-machine device number, so every volume of this
// machine answers one 32-bit number derived from the machine identity
// (/etc/machine-id, else /var/lib/dbus/machine-id) through a one-way hash
// keyed for this program: it stays the same across runs and reinstallations
// of the program, and the machine identity itself never leaves the machine.
// Without a machine identity the call fails.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS = 0,
    ComputerNameDnsHostname = 1,
    ComputerNameDnsDomain = 2,
    ComputerNameDnsFullyQualified = 3,
    ComputerNamePhysicalNetBIOS = 4,
    ComputerNamePhysicalDnsHostname = 5,
    ComputerNamePhysicalDnsDomain = 6,
    ComputerNamePhysicalDnsFullyQualified = 7,
};

// The name in `buffer` (*size units going in). On success *size is the
// length without the terminator. A null buffer or one too small fails with
// ERROR_MORE_DATA and *size set to the units needed with the terminator;
// an unknown format fails with ERROR_INVALID_PARAMETER.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, char16_t* buffer, DWORD* size);

// The folder of the operating system: the root folder here, whose volume is
// the system volume. Returns its length without the terminator when it fits
// in `size` units with the terminator, otherwise the units needed with it.
UINT GetSystemWindowsDirectoryW(char16_t* buffer, UINT size);

// Information about the volume of `rootPath` (any existing folder; null
// means the current folder's). Only the serial number is meaningful (see
// above); the volume name is empty, the file system "ext", the maximum
// component length 255 and the flags 0x3 (case-sensitive, case-preserving
// names). Every output may be null. Fails with ERROR_PATH_NOT_FOUND for a
// folder that does not exist and ERROR_NOT_SUPPORTED without a machine
// identity.
BOOL GetVolumeInformationW(const char16_t* rootPath, char16_t* volumeName, DWORD volumeNameSize,
                           DWORD* serialNumber, DWORD* maxComponentLength, DWORD* fileSystemFlags,
                           char16_t* fileSystemName, DWORD fileSystemNameSize);

namespace winx {

// The machine identity text (/etc/machine-id, else /var/lib/dbus/machine-id),
// white space around it removed; false when there is none.
bool ReadMachineIdentity(std::string& id);

// The serial number that a machine identity text stands for (white space
// around it is ignored). Exposed so that the derivation can be checked.
DWORD DeriveVolumeSerial(std::string_view machineId);

}  // namespace winx
