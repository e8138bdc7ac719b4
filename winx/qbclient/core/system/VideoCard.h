#pragma once
// The video cards of the computer, for the system information of the
// application log.
//
// The cards are read from the kernel's device tree (the DRM class folder):
// each "card<N>" is one adapter; its PCI vendor and device ids name it
// (through the PCI id database when it is installed), its driver module
// gives the driver version, and the video memory is known for drivers that
// publish it. What the system does not tell stays empty or 0.

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <string>
#include <vector>

struct CVideoCard {
    CString adapterDacType;
    DWORD adapterRam = 0;  // bytes
    INT availability = 0;
    INT currentRefreshRate = 0;  // hertz
    CString description;
    double driverDate = 0;  // day number, 0 when unknown
    CString driverVersion;
    CString name;
    CString videoModeDescription;
};

using CVideoCardList = std::vector<std::shared_ptr<CVideoCard>>;

// The computer's cards, in the order of their numbers; none when the folder
// cannot be read. `drmFolder` and `pciIdsPath` are the system's by default.
void GetVideoCards(CVideoCardList& cards, const std::string& drmFolder = "/sys/class/drm",
                   const std::string& pciIdsPath = "/usr/share/misc/pci.ids");

// The report text of the cards, numbered from 1 ("Video card 1:\r\n" and one
// line per field). False, and no text, when there is no card.
bool FormatVideoCardReport(const CVideoCardList& cards, CString& out);
