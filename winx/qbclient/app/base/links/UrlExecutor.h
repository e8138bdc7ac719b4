#pragma once
// The deep-link executor of https links: opens a trusted web page in the
// user's browser, signed in to the service when the link asks for it and the
// page is the service's own.

#include "qbclient/app/base/links/DeepLink.h"

#include <functional>

namespace DeepLink {

// Builds the signed-in form of a service page: a page of the service that
// takes the user's current sign-in and redirects to `url`. The service
// controller registers it; without one no signed-in form can be built.
using SignedInUrlBuilder = std::function<bool(const CString& url, CString& signedInUrl)>;
// Registers the builder (an empty one removes it). Thread-safe.
void SetSignedInUrlBuilder(SignedInUrlBuilder builder);

class CUrlExecutor : public IDeepLinkExecutor {
public:
    // kNotMine for links that are not https. kFailed, opening nothing, for
    // an untrusted link. A link whose parameter "SetAuth" or "SetAuthToken"
    // is "true" (any case) is replaced by its signed-in form, but only for
    // the service's own pages (a signed-in form carries the user's sign-in,
    // which no other host may see); other trusted pages open as they are.
    // kHandled when the browser was started, else kFailed.
    int Execute(const CDeepLinkPtr& link) override;
};

}  // namespace DeepLink
