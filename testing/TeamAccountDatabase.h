#pragma once
// Writes a team account (TeamAccount.h) into a note database file, as a
// sync of that account would leave it: the account's business id, its
// notebooks, tags and notes. Needs the program-wide objects
// (InitProgramStatics) of the calling process.

#include "testing/TeamAccount.h"

#include <string>

namespace coralink::testing {

// Creates the file (it must not hold a database yet). False, with the
// store's error in `error`, when a step fails.
bool BuildTeamAccountDatabase(const TeamAccount& account, const std::string& path, std::string& error);

}  // namespace coralink::testing
