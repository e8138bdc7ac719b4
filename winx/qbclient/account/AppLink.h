#pragma once
// The program's internal app links: an address under the program's own
// scheme that names the signed-in user and a note, a notebook or a message
// thread, and opens it:
//
//   coralink:///internal/UWP/<user id>/note/<note GUID>
//   coralink:///internal/UWP/<user id>/notebook/<notebook GUID>
//   coralink:///internal/UWP/<user id>/thread/<thread id>/<message id>
//
// Opening goes through hooks that the layers above register at start-up
// (the note link controller, the navigation, the message view); until one
// is registered its kind of link opens nothing.

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>

struct AppLinkOpeners {
    // Builds the note's link and opens it.
    std::function<void(UINT note)> openNote;
    // Selects the notebook in the navigation.
    std::function<void(UINT notebook)> selectNotebook;
    // Opens a "coralink:///msg/open/<thread id>/<message id>" address.
    std::function<void(const CString& address)> openMessage;
};

// The hooks; set at start-up on the user-interface thread.
AppLinkOpeners& GetAppLinkOpeners();

// Called by the command-line handler for an address given to the program.
// False when it is no app link for the open account (no account open,
// another prefix, another user id): the caller goes on with its other
// handling. True otherwise, also when the link names nothing that exists.
bool HandleAppLink(const CString& address);
