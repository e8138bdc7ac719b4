#pragma once
// Account names: the signed-in account is named by its user name alone on
// the service's default host, and by the user name, '#' and the service
// host on any other host ("alice#127.0.0.1"). The database file and the
// stored login carry that name; SplitLoginName takes it apart again.

#include "platform/String.h"

struct LoginNameParts {
    CString name;
    // Empty when the text names no host.
    CString host;
    // The name holds an at sign (an e-mail address signs in).
    bool nameHasAtSign = false;
};

// A '#' at the second character or later splits the text at the first such
// '#' into name and host; otherwise the whole text is the name. A leading
// '#' belongs to the name.
LoginNameParts SplitLoginName(const CString& login);
