#pragma once
// The authentication token of the signed-in user, for core's REST requests.
// The account layer owns the token and registers its source at start-up;
// without one there is no token (and no "auth" header is sent).

#include <memory>
#include <string>

class IAuthTokenSource {
public:
    virtual ~IAuthTokenSource() = default;

    // The current token in the ANSI code page (UTF-8 here); empty when the
    // user is not signed in.
    virtual std::string GetAuthToken() const = 0;
};

namespace qb {

// Registers the process's token source (null removes it). Thread-safe.
void SetAuthTokenSource(std::shared_ptr<const IAuthTokenSource> source);
std::shared_ptr<const IAuthTokenSource> GetAuthTokenSource();

}  // namespace qb
