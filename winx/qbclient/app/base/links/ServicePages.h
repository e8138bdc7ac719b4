#pragma once
// Links from alerts to pages of the service's web site: a usage survey
// (opened signed in, through the service's sign-in redirect) and support
// articles. The host comes from the registered service endpoint, the token
// from the registered token source.

#include "platform/String.h"
#include "platform/Types.h"

// Page kinds.
inline constexpr UINT kServicePageUsageSurvey = 0;
inline constexpr UINT kServicePageSupportArticle1 = 1;
inline constexpr UINT kServicePageSupportArticle2 = 2;

// The page's URL on the service host; empty for a kind without a page or
// without a registered endpoint. A signed-in page's URL carries the token:
// it is never logged or put on a command line.
CString BuildServicePageUrl(UINT kind);

// Opens the page in the user's browser; false when no URL was built. A
// signed-in page reaches the browser through a redirect file that only the
// user can read, so the token never appears in the opener's arguments.
bool OpenServicePage(UINT kind);

// The page that sends the browser on to `url` at once (the URL escaped for
// HTML), written into the private temp folder with mode 0600; its path, or
// empty when it could not be written. The file is deleted at exit.
CString WriteBrowserRedirectFile(const CString& url);
