#pragma once
// kx::ink::InkMessage: everything an RMP document carries around the ink
// (sender fields, page size, paper, control preferences), and the two small
// records the ink control keeps for its paper and brush.
//
// Colours in the message are 0x00RRGGBB, as in the document; Paper and
// CtrlPrefs hold Windows colour values (0x00BBGGRR). A message lives for one
// write or read; it borrows the ink and owns its strings.

#include "platform/String.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kx::ink {

class InkData;

// Swaps the low and the third byte and drops the top byte.
constexpr uint32_t swapRedBlue(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

struct Paper {
    uint32_t paperColour;  // Windows colour value
    uint32_t gridColour;   // Windows colour value
    int32_t gridVer;       // spacing of the vertical grid lines, 0 = none
    int32_t gridHor;       // spacing of the horizontal grid lines, 0 = none

    // A ruled pale-yellow sheet.
    static constexpr Paper libraryDefault() { return Paper{0x00CCFFFF, 0x00C0C0C0, 0, 128}; }
};

struct CtrlPrefs {
    int32_t brushType = 0;
    int32_t brushWidth = 0;
    uint32_t brushColour = 0;  // Windows colour value
    int32_t ctrlFlags = 0;
};

struct InkMessage {
    static constexpr int32_t kDefaultPaperColour = 0xFFFFFF;
    static constexpr int32_t kDefaultGridColour = 0xCCCCCC;

    InkData* ink = nullptr;  // borrowed
    std::optional<std::string> id;
    std::optional<std::string> ver;
    std::optional<std::string> user;
    std::optional<CString> firstName;
    std::optional<CString> lastName;
    std::optional<std::string> addrFrom;
    std::optional<std::string> addrTo;
    std::optional<std::string> addrCc;
    std::optional<std::string> addrBcc;
    std::optional<CString> subject;
    int32_t paperColour = kDefaultPaperColour;
    int32_t brushType = 0;
    int32_t brushWidth = 0;
    int32_t brushColour = 0;
    int32_t ctrlFlags = 0;
    int32_t gridColour = kDefaultGridColour;
    int32_t gridHor = 0;
    int32_t gridVer = 0;
    int32_t sizeHor = 0;
    int32_t sizeVer = 0;

    // Back to a fresh record (the ink pointer too).
    void initialise() { *this = InkMessage{}; }
    // Drops every string; the ink is the caller's.
    void freeStrings();
    void takePaper(const Paper& paper);
    Paper givePaper() const;
    void takePrefs(const CtrlPrefs& prefs);
    CtrlPrefs givePrefs() const;
    // sizeHor / 640 truncated, 1 when that is 0 or less.
    int32_t resolutionFactor() const;
};

}  // namespace kx::ink
