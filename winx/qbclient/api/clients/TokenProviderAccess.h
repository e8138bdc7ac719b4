#pragma once
// The connections' reads of the registered token provider
// (AuthTokenProvider.h). Without a provider no account is authenticated,
// every token is empty and the user records are empty.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/String.h"

#include <string>

namespace qbsync {

class CNoteStoreClient;
class INoteDatabase;

std::string AccountAuthToken();
std::string BusinessAuthToken();
quillbox::orbis::User AccountUser();
quillbox::orbis::User BusinessUser();
int LastAuthErrorKind();
CString AccountDescription();
bool EnsureAuthenticated(INoteDatabase* database);
bool EnsureBusinessAuthenticated(INoteDatabase* database);
bool AuthenticateToSharedNotebook(INoteDatabase* database, UINT notebookUid,
                                  quillbox::orbis::AuthenticationResult& result, CNoteStoreClient* client);

}  // namespace qbsync
