// The orderings of the two structures that the interface keeps in sets. The
// generator declares operator< for every structure but defines none.

#include "qbclient/api/orbis/Types_types.h"

#include <tuple>

namespace quillbox::orbis {

// Business invitations are told apart by their number alone: two with the
// same number are one set element.
bool BusinessInviteInfo::operator<(const BusinessInviteInfo& other) const
{
    return field1 < other.field1;
}

// Known in-app messages of the first engine version: by key, then version.
bool InAppMessageIdentifier::operator<(const InAppMessageIdentifier& other) const
{
    return std::tie(key, version) < std::tie(other.key, other.version);
}

}  // namespace quillbox::orbis
