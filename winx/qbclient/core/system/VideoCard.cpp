#include "qbclient/core/system/VideoCard.h"

#include "platform/File.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/text/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr size_t kMaxAttributeBytes = 64 * 1024;
constexpr size_t kMaxPciIdsBytes = 16u * 1024 * 1024;
// "Unknown" among the availability codes of a display adapter.
constexpr INT kAvailabilityUnknown = 2;

std::string ReadAttribute(const std::string& path)
{
    std::string text;
    if (!winx::ReadWholeFile(winx::FromNativePath(path), text, kMaxAttributeBytes))
        return std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// "0x10de" gives 0x10de; false for anything else.
bool ParseHexId(const std::string& text, unsigned& out)
{
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
    if (*end != '\0' || value > 0xFFFF)
        return false;
    out = static_cast<unsigned>(value);
    return true;
}

// The vendor's and the device's names from the PCI id database; empty
// when it does not list them.
std::string LookUpPciName(const std::string& pciIdsPath, unsigned vendor, unsigned device)
{
    std::string database;
    if (!winx::ReadWholeFile(winx::FromNativePath(pciIdsPath), database, kMaxPciIdsBytes))
        return std::string();
    char vendorKey[8];
    char deviceKey[8];
    std::snprintf(vendorKey, sizeof(vendorKey), "%04x", vendor);
    std::snprintf(deviceKey, sizeof(deviceKey), "%04x", device);
    std::istringstream lines(database);
    std::string line;
    std::string vendorName;
    bool inVendor = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] != '\t') {
            if (inVendor)
                break;
            inVendor = line.compare(0, 4, vendorKey) == 0 && line.size() > 6;
            if (inVendor)
                vendorName = line.substr(6);
        } else if (inVendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, deviceKey) == 0) {
            return vendorName + " " + line.substr(7);
        }
    }
    return vendorName;
}

std::shared_ptr<CVideoCard> ReadCard(const std::string& cardFolder, const std::string& pciIdsPath)
{
    const std::string device = cardFolder + "/device";
    unsigned vendorId = 0;
    unsigned deviceId = 0;
    if (!ParseHexId(ReadAttribute(device + "/vendor"), vendorId) ||
        !ParseHexId(ReadAttribute(device + "/device"), deviceId))
        return nullptr;
    auto card = std::make_shared<CVideoCard>();
    std::string name = LookUpPciName(pciIdsPath, vendorId, deviceId);
    if (name.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof(fallback), "PCI %04x:%04x", vendorId, deviceId);
        name = fallback;
    }
    card->name = CString(std::string_view(name));
    card->description = card->name;
    card->availability = kAvailabilityUnknown;

    std::istringstream uevent(ReadAttribute(device + "/uevent"));
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.rfind("DRIVER=", 0) == 0) {
            const std::string driver = line.substr(7);
            if (driver.find('/') == std::string::npos && driver.find("..") == std::string::npos)
                card->driverVersion = CString(std::string_view(ReadAttribute("/sys/module/" + driver + "/version")));
        }
    }
    const std::string vram = ReadAttribute(device + "/mem_info_vram_total");
    if (!vram.empty()) {
        const unsigned long long bytes = std::strtoull(vram.c_str(), nullptr, 10);
        card->adapterRam = static_cast<DWORD>(std::min<unsigned long long>(bytes, 0xFFFFFFFFull));
    }
    return card;
}

}  // namespace

void GetVideoCards(CVideoCardList& cards, const std::string& drmFolder, const std::string& pciIdsPath)
{
    cards.clear();
    std::vector<std::pair<int, std::string>> found;
    CFileFinder finder;
    const CString pattern = winx::FromNativePath(drmFolder) + u"/card*";
    for (bool more = finder.FindFile(pattern); more; more = finder.FindNextFile()) {
        CString name;
        finder.GetFileName(name);
        // "card0" is an adapter; "card0-HDMI-A-1" one of its connectors.
        const std::string text = name.ToUtf8();
        if (text.size() <= 4 || text.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        found.emplace_back(std::atoi(text.c_str() + 4), text);
    }
    std::sort(found.begin(), found.end());
    for (const auto& [number, name] : found) {
        if (auto card = ReadCard(drmFolder + "/" + name, pciIdsPath))
            cards.push_back(std::move(card));
    }
}

bool FormatVideoCardReport(const CVideoCardList& cards, CString& out)
{
    out.Empty();
    if (cards.empty())
        return false;
    size_t number = 0;
    for (const auto& card : cards) {
        CString driverDate;
        FormatDateText(card->driverDate, driverDate);
        out.AppendFormat(u"Video card %u:\r\n", static_cast<unsigned>(++number));
        out.AppendFormat(u"\tName:           %s\r\n\tType:           %s\r\n\tDescription:    %s\r\n"
                         u"\tRAM:            %s\r\n\tMode:           %s\r\n\tRefresh Rate:   %d Hz\r\n"
                         u"\tDriver version: %s\r\n\tDriver date:    %s\r\n\tAvailability:   %d\r\n",
                         card->name.GetString(), card->adapterDacType.GetString(), card->description.GetString(),
                         FormatByteSizeText(card->adapterRam).GetString(), card->videoModeDescription.GetString(),
                         card->currentRefreshRate, card->driverVersion.GetString(), driverDate.GetString(),
                         card->availability);
    }
    return true;
}
