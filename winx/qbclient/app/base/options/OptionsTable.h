#pragma once
// The option table: one row per stored option, in the order the options are
// read and written. Used by the options object only.

#include "qbclient/app/base/options/Options.h"

#include <span>

namespace options_table {

// How a row is read and written; 0 is the common case: a missing value is
// written with the default at load, and Save writes the member.
enum RowFlags : unsigned {
    kNoDefaultWrite = 0x1,  // a missing value stays missing at load
    kNotSaved = 0x2,        // Save never writes it (an administrator or other code sets it)
    kNotLoaded = 0x4,       // Load never reads it
    kSavedLast = 0x8,       // Save writes it after the placements and the 100 % copies
};

inline constexpr const char16_t* kInkNoteKey = u"InkNote";
inline constexpr const char16_t* kWindowPlacementKey = u"WindowPlacement";

struct DwordRow {
    const char16_t* name;
    COptionDword Options::*member;
    DWORD defaultValue;
    unsigned flags;
    const char16_t* subKey;  // null: the options key itself
};

struct StringRow {
    const char16_t* name;
    COptionString Options::*member;
    const char16_t* defaultValue;  // null: computed when the defaults are set
    unsigned flags;
    const char16_t* subKey;
};

struct PlacementRow {
    const char16_t* name;
    COptionPlacement Options::*member;
    const char16_t* subKey;
};

std::span<const DwordRow> DwordRows();
std::span<const StringRow> StringRows();
// The 19 placements of the sub-key "WindowPlacement", then
// wpGraphViewAuthorizationPage in the options key.
std::span<const PlacementRow> PlacementRows();

}  // namespace options_table
