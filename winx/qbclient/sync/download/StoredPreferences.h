#pragma once
// The service preferences the account download keeps: one Preferences
// record on the base item, serialised with the service's binary protocol.
// The shortcuts and item styles phases read their entries from it.

#include "qbclient/api/orbis/Types_types.h"

#include <string>
#include <vector>

class CQBBase;

namespace qbsync {

// Fills `preferences` from the stored record; false, with `preferences`
// empty, when the database is not open for writing, holds no record or the
// record cannot be read. Never throws.
bool LoadStoredPreferences(CQBBase& base, quillbox::orbis::Preferences& preferences);

// The value list of one entry; null when the record has none.
const std::vector<std::string>* FindPreference(const quillbox::orbis::Preferences& preferences,
                                               const std::string& name);

}  // namespace qbsync
