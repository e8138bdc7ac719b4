#pragma once
// Who loaded the crash reporter and on which system it runs: the program's
// file name ("<deliverable>.exe"), its version ("%hu.%hu.%hu.%hu" of its
// version resource, empty without one), the title "<name> v.<version>", and
// the operating system's name and description for the upload.
//
// The operating system is named from /etc/os-release and the kernel
// release: the name is NAME and VERSION_ID ("Debian GNU/Linux 12"), the
// description PRETTY_NAME, " (build <kernel release>)" and the bitness.
// Without the file the name is "Linux" and the description empty.

#include "platform/String.h"

struct OsNames {
    CString name;
    CString description;
};

// From the text of an os-release file (`present` false when there is none)
// and the kernel release ("6.1.0-18-amd64").
OsNames DetectOsNames(std::string_view osRelease, bool present, std::string_view kernelRelease);
// From /etc/os-release (else /usr/lib/os-release) and uname.
OsNames DetectOsNames();

struct HostNames {
    CString fileName;
    CString version;
    CString title;
};

// The running program's names; reads its version resource.
HostNames InitHostInfo();
