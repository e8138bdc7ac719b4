// Orbis service interface: the utility service: spaces, accounts, features, surveys, related content and feedback.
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
service Utility {
  void fileSupportTicket(1: string authenticationToken, 2: Types.SupportTicket ticket)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void sendAppFeedback(1: string authenticationToken, 2: Types.AppFeedback appFeedback)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void sendAppFeedbackForDevice(1: string deviceIdentifier, 2: string apiConsumerKey, 3: string apiConsumerSecret, 4: Types.AppFeedback appFeedback)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void sendVerificationEmail(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void confirmEmailAddress(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.OAuthCredential getOAuthCredential(1: string authenticationToken, 2: i16 serviceId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisUserException userException),

  bool hasOAuthCredential(1: string authenticationToken, 2: i16 serviceId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.OAuthCredential getScopedGoogleOAuthCredential(1: string authenticationToken, 2: string googleOAuthScope)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisUserException userException),

  bool hasGoogleOAuthCredential(1: string authenticationToken, 2: string googleOAuthScope)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.OAuthCredential setOAuthCredential(1: string authenticationToken, 2: Types.OAuthCredential oAuthCredential)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void deleteOAuthCredential(1: string authenticationToken, 2: i16 serviceId)
    throws (1: Errors.OrbisNotFoundException notFoundException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisUserException userException),

  list<Types.RelatedContentSourcePreference> getRelatedContentSourcePreferences(1: string authenticationToken)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  void setRelatedContentSourceActivated(1: string authenticationToken, 2: string sourceId, 3: bool activated)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisUserException userException),

  void clearRelatedContentProfiles(1: string authenticationToken, 2: string sourceId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  void addRelatedContentProfiles(1: string authenticationToken, 2: list<Types.RelatedContentProfile> profiles)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  void updateRelatedContentProfiles(1: string authenticationToken, 2: string sourceId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.RelatedContentProfilePage getRelatedContentProfilePage(1: string authenticationToken, 2: string profileId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  void importNotesFromQbex(1: string authenticationToken, 2: string qbexUrl, 3: string notebookGuid, 4: bool importNoteTags, 5: bool importNoteCreated, 6: bool importNoteUpdated)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisUserException userException),

  void setUserProfilePhoto(1: string authenticationToken, 2: binary photo)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void removeUserProfilePhoto(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void setUserFullName(1: string authenticationToken, 2: string name)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.MessageInvitation getMessageInvitation(1: string messageInvitationId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisUserException userException),

  void claimMessageInvitation(1: string authenticationToken, 2: string messageInvitationId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisUserException userException),

  void updatePassword(1: string authenticationToken, 2: string oldPassword, 3: string newPassword)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void invalidateGoogleOauthCredential(1: string authToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void associateOpenIDWithUser(1: string authenticationToken, 2: Types.OpenIdCredential credential)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void dissociateOpenIDFromUser(1: string authenticationToken, 2: Types.OpenIdCredential credential)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void dissociateAllOpenIDsFromUser(1: string authenticationToken)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.Notebook moveNotebookBetweenAccounts(1: string sourceAuthenticationToken, 2: string targetAuthenticationToken, 3: Types.MoveNotebookBetweenAccountsParams parameters)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.MoveNotebooksBetweenAccountsResult moveNotebooksBetweenAccounts(1: string sourceAuthenticationToken, 2: string targetAuthenticationToken, 3: Types.MoveNotebooksBetweenAccountsParams parameters)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.MoveNoteBetweenAccountsResult moveNoteBetweenAccounts(1: string sourceAuthenticationToken, 2: string targetAuthenticationToken, 3: Types.MoveNoteBetweenAccountsParams parameters)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.NotesMetadataList findNotesMetadataForTarn(1: string authenticationToken, 2: Types.NoteFilter filter, 3: i32 offset, 4: i32 maxNotes, 5: Types.NotesMetadataResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.NoteCardMetadata> findNotesCardMetadata(1: string authenticationToken, 2: Types.NoteFilter filter, 3: i32 offset, 4: i32 maxNotes, 5: Types.NotesMetadataResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.NoteCardMetadata> getNotesCardMetadata(1: string authenticationToken, 2: list<string> noteGuids, 3: Types.NoteResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.GetWorkspaceResponse createWorkspaceWithResultSpec(1: string authenticationToken, 2: Types.Workspace workspace, 3: Types.GetWorkspaceResponseSpec spec)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.Workspace createWorkspace(1: string authenticationToken, 2: Types.Workspace workspace)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  set<string> listSyncingNotebookGuidsInBusinessAccount(1: string authenticationToken)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.GetWorkspaceResponse getWorkspace(1: string authenticationToken, 2: string workspaceGuid, 3: Types.GetWorkspaceResponseSpec responseSpec)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.GetWorkspaceResponse getWorkspaceIfUserHasPrivilege(1: string authenticationToken, 2: string workspaceGuid, 3: Types.GetWorkspaceResponseSpec responseSpec, 4: i32 privilegeLevel)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.Workspace> listWorkspaces(1: string authenticationToken)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  list<Types.GetWorkspaceResponse> listWorkspacesWithResultSpec(1: string authenticationToken, 2: Types.GetWorkspaceResponseSpec workspaceResponseSpec, 3: Types.WorkspaceFilter filter)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException),

  Types.Workspace updateWorkspace(1: string authenticationToken, 2: Types.Workspace workspace)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void moveNotebookToAccount(1: string authenticationToken, 2: string notebookGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.ManageWorkspaceSharingResponse manageWorkspaceSharing(1: string authenticationToken, 2: Types.ManageWorkspaceSharingRequest request)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void joinWorkspace(1: string authenticationToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void leaveWorkspace(1: string authenticationToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void sendWorkspaceViewedEvent(1: string authenticationToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void expungeWorkspace(1: string authenticationToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note createSurveyNote(1: string authenticationToken, 2: Types.Note note, 3: i32 surveyId)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Survey createSurvey(1: string authenticationToken, 2: Types.Survey survey)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Survey finalizeSurvey(1: string authenticationToken, 2: i32 surveyId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Survey cloneSurvey(1: string authenticationToken, 2: i32 surveyId, 3: string surveyName, 4: bool copyRatings, 5: bool copyComments)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Survey getLastOpenSurveyForEntity(1: string authenticationToken, 2: i32 entityType, 3: string entityGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.Survey> listSurveysForEntity(1: string authenticationToken, 2: i32 entityType, 3: string entityGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SurveyItem getSurveyItemForEntity(1: string authenticationToken, 2: i32 entityType, 3: string entityGuid, 4: i32 surveyId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SurveyItem finalizeEntityForRating(1: string authenticationToken, 2: i32 surveyId, 3: i32 entityType, 4: string entityGuid, 5: string category)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void removeSurveyItem(1: string authenticationToken, 2: i32 surveyId, 3: i32 surveyItemId)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SurveyItemRating saveSurveyItemRating(1: string authenticationToken, 2: i32 surveyItemId, 3: i32 rating)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SurveyItemRating saveSurveyItemComment(1: string authenticationToken, 2: i32 surveyItemId, 3: string comment)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SurveyItemComment addSurveyItemComment(1: string authenticationToken, 2: i32 surveyItemId, 3: string comment)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string getConfigValuesAsJSON(1: string authenticationToken, 2: Types.ConfigValuesRequest request)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  i32 addAllUsersFromBusinessToSpace(1: string authenticationToken, 2: string spaceGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.Notebook> listNotebooksForTarnOnly(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  map<string,i64> getMaxServiceUpdatedFromNotes(1: string authenticationToken, 2: set<string> notebookGuids)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Resource addResource(1: string authenticationToken, 2: Types.Resource resource)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note addResourceToNote(1: string authenticationToken, 2: Types.Resource resource)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.UpdateNoteIfUsnMatchesResult updateNoteIfUsnMatches(1: string authenticationToken, 2: Types.Note note, 3: Types.ResourcesUpdateRequest resourcesUpdateRequest)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note createNote(1: string authenticationToken, 2: Types.Note note, 3: Types.ResourcesCreateRequest resourcesCreateRequest)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.BetaFeature> listBetaFeatures(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.BetaFeatureEnrollment> listBetaFeatureEnrollments(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void enrollInBetaFeature(1: string authenticationToken, 2: string featureKey)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void enableBetaFeature(1: string authenticationToken, 2: string featureKey, 3: string enrollmentGuid, 4: bool enabled)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  list<string> listEnabledFeatures(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.FeatureAvailability> checkEnabledFeatures(1: string authenticationToken, 2: list<i32> featureKeysToCheck)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.NotePermissionsForRteResult getNotePermissionsForRTE(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.PinnedContent pinContentToWidget(1: string authenticationToken, 2: string workspaceGuid, 3: i32 entityType, 4: string entityGuidOrUri)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  bool unpinContentFromWidget(1: string authenticationToken, 2: string workspaceGuid, 3: i32 entityType, 4: string entityGuidOrUri)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.PinnedContent> listPinnedContent(1: string authenticationToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.NotebookSummary> getWorkspaceNotebookSummary(1: string authenticationToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.PinnedContent> updateContentOfPinnedWidget(1: string authenticationToken, 2: string workspaceGuid, 3: list<Types.PinnedContent> toBePinnedContentList, 4: list<Types.PinnedContent> toBeUnpinnedContentList)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.PinnedContent> replaceAllPinnedContentOfWidget(1: string authenticationToken, 2: string workspaceGuid, 3: list<Types.PinnedContent> pinnedContentList)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void requestAccessToWorkspace(1: string authToken, 2: string workspaceGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.RecommendedNoteCardMetadata> listRecommendedNotes(1: string authenticationToken, 2: Types.RecommendationRequest request, 3: i32 offset, 4: i32 maxNotes)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void insertShareNoteEventLog(1: Types.EventLogShareNoteRequest request)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.UserRestrictions getUserRestrictions(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Note createNoteInCoSpace(1: string authenticationToken, 2: Types.Note note, 3: Types.ResourcesCreateRequest resourcesCreateRequest, 4: Types.CooperationSpaceParameters cooperationSpaceInfo)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  // The account calls of the sign-in and the re-engagement notices, after
  // the rest: the token first, then the call's own argument; the service's
  // user and system exceptions, as the account calls of this service.
  Types.CrossPromotionInfo getCrossPromotionInfo(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void sendMarketingEmail(1: string authenticationToken, 2: Types.MarketingEmailParameters parameters)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException)
}
