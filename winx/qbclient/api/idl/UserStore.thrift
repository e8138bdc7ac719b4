// Orbis service interface: the user store: sign-in, tokens, bootstrap profiles, users and business membership.
//
// Conventions every structure follows: fields are written in ascending id
// order; "optional" fields only when set; fields without a keyword on every
// write; "required" fields on every write, and their absence fails a read.
// Fields whose values form an enumeration are carried as i32, because the
// service sends numbers outside the lists the client knows. Fields named
// fieldN carry values the client keeps but gives no meaning.

include "Errors.thrift"
include "Types.thrift"

namespace cpp quillbox.orbis

// Methods in interface order.
service UserStore {
  bool checkVersion(1: string clientName, 2: i16 orbisVersionMajor, 3: i16 orbisVersionMinor),

  Types.BootstrapInfo getBootstrapInfo(1: string locale),

  Types.BootstrapInfo getHVBootstrapInfo(1: string locale),

  Types.BootstrapInfo getCLBootstrapInfo(1: string locale),

  Types.AuthenticationResult authenticate(1: string username, 2: string password, 3: string consumerKey, 4: string consumerSecret, 5: bool supportsTwoFactor)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult authenticateOpenID(1: Types.OpenIdCredential credential, 2: string consumerKey, 3: string consumerSecret, 4: string deviceIdentifier, 5: string deviceDescription, 6: bool authLongSession, 7: bool supportsTwoFactor)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult authenticateLongSession(1: string username, 2: string password, 3: string consumerKey, 4: string consumerSecret, 5: string deviceIdentifier, 6: string deviceDescription, 7: bool supportsTwoFactor)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult authenticateLongSessionV2(1: Types.AuthenticationParameters authParams)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult completeTwoFactorAuthentication(1: string authenticationToken, 2: string oneTimeCode, 3: string deviceIdentifier, 4: string deviceDescription)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void revokeLongSession(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult authenticateToBusiness(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult refreshAuthentication(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.User getUser(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.PublicUserInfo getPublicUserInfo(1: string username)
    throws (1: Errors.OrbisNotFoundException notFoundException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisUserException userException),

  Types.PrivateUserInfo getPrivateUserInfo(1: string userId)
    throws (1: Errors.OrbisNotFoundException notFoundException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisUserException userException),

  string getNoteStoreUrl(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.UserUrls getUserUrls(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void inviteToBusiness(1: string authenticationToken, 2: string emailAddress)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void removeFromBusiness(1: string authenticationToken, 2: string emailAddress)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void updateBusinessUserIdentifier(1: string authenticationToken, 2: string oldEmailAddress, 3: string newEmailAddress)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.UserProfile> listBusinessUsers(1: string authenticationToken, 2: Types.BusinessUserFilter businessUserFilter)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  list<Types.BusinessInvitation> listBusinessInvitations(1: string authenticationToken, 2: bool includeRequestedInvitations)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.SyncPushRegistration registerForSyncPushNotifications(1: string authenticationToken, 2: Types.PushNotificationCredentials credentials)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.MultiRegisterForSyncPushNotificationsResult> multiRegisterForSyncPushNotifications(1: list<string> authenticationTokens, 2: Types.PushNotificationCredentials credentials)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void unregisterForSyncPushNotifications(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string createSessionAuthenticationToken(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.AccountLimits getAccountLimits(1: i32 serviceLevel)
    throws (1: Errors.OrbisUserException userException),

  map<i64,Types.Identity> getConnectedIdentities(1: string authenticationToken, 2: list<i64> identityIds)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.LoginInfo getLoginInfo(1: Types.GetLoginInfoRequest getLoginInfoRequest)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.LoginInfo getClLoginInfo(1: Types.GetLoginInfoRequest getLoginInfoRequest)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult buildAuthenticationResultByAuthToken(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  bool verifyOnetimePassword(1: string authenticationToken, 2: Types.OneTimePasswordParam para)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  bool expungeUser(1: string authenticationToken, 2: Types.ExpungeUserParam para)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.AccountLimits getAccountLimitsV2(1: Types.AccountLimitsRequest request)
    throws (1: Errors.OrbisUserException userException),

  bool bindWithThirdPartyByAuthToken(1: Types.BindWithThirdPartyRequest request)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException)
}
