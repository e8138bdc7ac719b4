#pragma once
// The search's one way into the database's full-text index.

#include "platform/Types.h"

#include <string>

class CQBBase;
class CUidVector;

// Type masks of the search.
inline constexpr UINT kFtsMaskAllText = 255;
inline constexpr UINT kFtsMaskTitle = 2;
inline constexpr UINT kFtsMaskAppData = 512;

// Adds to `output` the notes with a text of the mask that matches the MATCH
// text (UTF-8). True when any was found. A MATCH the index refuses, or a
// failed step, throws CDBException with SQLite's message: the caller must
// see it as a failure, never as "no notes".
bool FtsFindNotes(CQBBase& base, CUidVector& output, const std::string& matchText, UINT typeMask);
