// The stream operators of the service exceptions, which the generated code
// declares (and uses for what()) but does not define. They write the class
// name only: an exception's fields (parameters, messages, contacts with their
// messaging permits) must not reach a log through its text.

#include "qbclient/api/orbis/Errors_types.h"

#include <ostream>

namespace quillbox::orbis {

std::ostream& operator<<(std::ostream& out, const OrbisUserException&)
{
    return out << "OrbisUserException";
}

std::ostream& operator<<(std::ostream& out, const OrbisSystemException&)
{
    return out << "OrbisSystemException";
}

std::ostream& operator<<(std::ostream& out, const OrbisNotFoundException&)
{
    return out << "OrbisNotFoundException";
}

std::ostream& operator<<(std::ostream& out, const OrbisInvalidContactsException&)
{
    return out << "OrbisInvalidContactsException";
}

}  // namespace quillbox::orbis
