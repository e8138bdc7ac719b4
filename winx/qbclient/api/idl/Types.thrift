// Orbis service interface: the structures of the note store, user store, utility and message store.
//
// Conventions every structure follows: fields are written in ascending id
// order; "optional" fields only when set; fields without a keyword on every
// write; "required" fields on every write, and their absence fails a read.
// Fields whose values form an enumeration are carried as i32, because the
// service sends numbers outside the lists the client knows. Fields named
// fieldN carry values the client keeps but gives no meaning.

include "Errors.thrift"

namespace cpp quillbox.orbis

struct LocalizedString {
  1: optional string primaryText,
  2: optional string secondaryText
}

struct Identity {
  1: required i64 id,
  2: optional Errors.Contact contact,
  3: optional i32 userId,
  4: optional bool deactivated,
  5: optional bool sameBusiness,
  6: optional bool blocked,
  7: optional bool userConnected,
  8: optional i64 eventId
}

struct Data {
  1: optional binary bodyHash,
  2: optional i32 size,
  3: optional binary body
}

struct LazyMap {
  1: optional set<string> keysOnly,
  2: optional map<string,string> fullMap
}

struct ResourceAttributes {
  1: optional string sourceURL,
  2: optional i64 timestamp,
  3: optional double latitude,
  4: optional double longitude,
  5: optional double altitude,
  6: optional string cameraMake,
  7: optional string cameraModel,
  8: optional bool clientWillIndex,
  9: optional string recoType,
  10: optional string fileName,
  11: optional bool attachment,
  12: optional LazyMap applicationData
}

struct Resource {
  1: optional string guid,
  2: optional string noteGuid,
  3: optional Data data,
  4: optional string mime,
  5: optional i16 width,
  6: optional i16 height,
  7: optional i16 duration,
  8: optional bool active,
  9: optional Data recognition,
  11: optional ResourceAttributes attributes,
  12: optional i32 updateSequenceNum,
  13: optional Data alternateData,
  14: optional string sourceBucketName,
  15: optional string bucketPrefixPath
}

struct NoteAttributes {
  1: optional i64 subjectDate,
  10: optional double latitude,
  11: optional double longitude,
  12: optional double altitude,
  13: optional string author,
  14: optional string source,
  15: optional string sourceURL,
  16: optional string sourceApplication,
  17: optional i64 shareDate,
  18: optional i64 reminderOrder,
  19: optional i64 reminderDoneTime,
  20: optional i64 reminderTime,
  21: optional string placeName,
  22: optional string contentClass,
  23: optional LazyMap applicationData,
  24: optional string lastEditedBy,
  26: optional map<string,string> classifications,
  27: optional i32 creatorId,
  28: optional i32 lastEditorId,
  29: optional bool sharedWithBusiness,
  30: optional string conflictSourceNoteGuid,
  31: optional i32 noteTitleQuality,
  32: optional string sourceConsumerKey,
  33: optional string noteSummary,
  34: optional i32 formerServiceLevel
}

struct SharedNote {
  1: optional i32 sharerUserID,
  2: optional Identity recipientIdentity,
  3: optional i32 privilege,
  4: optional i64 serviceCreated,
  5: optional i64 serviceUpdated,
  6: optional i64 serviceAssigned
}

struct NoteRestrictions {
  1: optional bool noUpdateTitle,
  2: optional bool noUpdateContent,
  3: optional bool noEmail,
  4: optional bool noShare,
  5: optional bool noSharePublicly
}

struct NoteLimits {
  1: optional i32 noteResourceCountMax,
  2: optional i64 uploadLimit,
  3: optional i64 resourceSizeMax,
  4: optional i64 noteSizeMax,
  5: optional i64 uploaded
}

struct Quota {
  1: required i64 freshQuota,
  2: required i64 delta
}

struct Note {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  4: optional binary contentHash,
  5: optional i32 contentLength,
  6: optional i64 created,
  7: optional i64 updated,
  8: optional i64 deleted,
  9: optional bool active,
  10: optional i32 updateSequenceNum,
  11: optional string notebookGuid,
  12: optional list<string> tagGuids,
  13: optional list<Resource> resources,
  14: optional NoteAttributes attributes,
  15: optional list<string> tagNames,
  16: optional list<SharedNote> sharedNotes,
  17: optional NoteRestrictions restrictions,
  18: optional NoteLimits limits,
  19: optional binary rteContent,
  20: optional Quota quota
}

struct ResourceForShare {
  1: optional string guid,
  2: optional string noteGuid,
  3: optional string mime,
  4: optional binary bodyHash,
  5: optional i32 size,
  6: optional string cosKey,
  7: optional string fileName
}

struct NoteForShare {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  4: optional binary contentHash,
  5: optional i32 contentLength,
  6: optional i64 created,
  7: optional i64 updated,
  8: optional i64 deleted,
  9: optional string notebookName,
  10: optional list<ResourceForShare> resources,
  11: optional string contentClass,
  12: optional i32 creatorId,
  13: optional string notebookGuid,
  14: optional string qbml
}

struct NoteEmailParameters {
  1: optional string guid,
  2: optional Note note,
  3: optional list<string> toAddresses,
  4: optional list<string> ccAddresses,
  5: optional string subject,
  6: optional string message
}

struct EnhancedNoteContentSpec {
  1: string guid,
  2: optional bool includeContent,
  3: optional bool includeRteContent
}

struct EnhancedNoteContent {
  1: optional string content,
  2: optional binary rteContent
}

struct NoteLockStatus {
  1: required i32 noteUpdateSequenceNumber,
  2: optional i32 lockHolderUserId,
  3: optional i64 lockRenewBy,
  4: optional list<i32> viewingUserIds,
  5: optional i32 refreshIntervalMillis,
  6: optional map<i32,Errors.Contact> viewingUserContacts,
  7: optional i64 currentTime
}

struct NoteVersionId {
  1: required i32 updateSequenceNum,
  2: required i64 versionTime,
  3: required i64 secondTime,
  4: required string versionText,
  5: optional i32 extraValue
}

struct UpdateNoteIfUsnMatchesResult {
  1: optional Note note,
  2: optional bool updated
}

struct ResourcesCreateRequest {
  1: optional set<string> activateResourcesWithBodyHashes
}

struct ResourcesUpdateRequest {
  1: optional set<string> deactivateResourcesWithBodyHashes,
  2: optional set<string> activateResourcesWithBodyHashes
}

struct DiscoveryNote {
  1: string noteTitle,
  2: string qbmlContent,
  3: string notebookGuid,
  4: optional string contentClass,
  5: string htmlContent,
  6: string sourceConsumerKey
}

struct ClipperNote {
  1: optional string url,
  2: optional string htmlContent,
  3: optional string fileSuffix,
  4: optional binary fileContent,
  5: string sign,
  6: bool isAutoSubmit
}

struct AuthNoteForRtesRequest {
  1: optional string authenticationToken,
  2: optional string noteGuid
}

struct CopyResourceForTarnwickRequest {
  1: string noteGuid,
  2: string tarnwickGuid,
  3: optional list<string> resourceGuids
}

struct QbmlLocation {
  1: string bucket,
  2: string path
}

struct QbmlToHtmlRequest {
  1: QbmlLocation qbmlLocation,
  2: map<string,map<string,string>> mediaAttributes,
  3: map<string,string> defaultMediaAttributes,
  4: optional string qbmlContent
}

struct ResourceForDiscoveryPreview {
  1: optional string guid,
  2: optional string noteGuid,
  3: optional string mime,
  4: optional string hashText,
  5: optional i32 size,
  6: optional string keyText,
  7: optional string fileName,
  8: optional i32 firstNumber,
  9: optional i32 secondNumber
}

struct NoteForDiscoveryPreview {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  4: optional binary contentHash,
  5: optional i32 contentLength,
  6: optional i64 created,
  7: optional i64 updated,
  8: optional i64 deleted,
  9: optional string notebookName,
  10: optional list<ResourceForDiscoveryPreview> resources,
  11: optional string contentClass,
  12: optional i32 creatorId,
  13: optional string notebookGuid,
  14: optional list<string> textList
}

struct Publishing {
  1: optional string uri,
  2: optional i32 order,
  3: optional bool ascending,
  4: optional string publicDescription
}

struct SharedNotebookRecipientSettings {
  1: optional bool reminderNotifyEmail,
  2: optional bool reminderNotifyInApp,
  3: optional string stack
}

struct SharedNotebook {
  1: optional i64 id,
  2: optional i32 userId,
  3: optional string notebookGuid,
  4: optional string email,
  5: optional bool notebookModifiable,
  7: optional i64 serviceCreated,
  8: optional string globalId,
  9: optional string username,
  10: optional i64 serviceUpdated,
  11: optional i32 privilege,
  13: optional SharedNotebookRecipientSettings recipientSettings,
  14: optional i32 sharerUserId,
  15: optional string recipientUsername,
  16: optional i64 serviceAssigned,
  17: optional i32 recipientUserId,
  18: optional i64 recipientIdentityId
}

struct BusinessNotebook {
  1: optional string notebookDescription,
  2: optional i32 privilege,
  3: optional bool recommended
}

struct UserAttributes {
  1: optional string defaultLocationName,
  2: optional double defaultLatitude,
  3: optional double defaultLongitude,
  4: optional bool preactivation,
  6: optional string incomingEmailAddress,
  7: optional list<string> recentMailedAddresses,
  9: optional string comments,
  11: optional i64 dateAgreedToTermsOfService,
  15: optional i64 sentEmailDate,
  16: optional i32 sentEmailCount,
  17: optional i32 dailyEmailLimit,
  18: optional i64 emailOptOutDate,
  19: optional i64 partnerEmailOptInDate,
  20: optional string preferredLanguage,
  21: optional string preferredCountry,
  22: optional bool clipFullPage,
  23: optional string twitterUserName,
  24: optional string twitterId,
  25: optional string groupName,
  26: optional string recognitionLanguage,
  30: optional string businessAddress,
  33: optional bool useEmailAutoFiling,
  34: optional i32 reminderEmailConfig,
  35: optional i64 emailAddressLastConfirmed,
  36: optional i64 passwordUpdated,
  37: optional bool salesforcePushEnabled,
  38: optional bool shouldLogClientEvent,
  39: optional bool optOutMachineLearning,
  40: optional string registerSource,
  41: optional bool qbMigrated,
  43: optional bool plusMinus
}

struct Accounting {
  1: optional i64 uploadLimit,
  2: optional i64 uploadLimitEnd,
  3: optional i64 uploadLimitNextMonth,
  14: optional i64 updated,
  20: optional i32 businessId,
  21: optional string businessName,
  22: optional i32 businessRole
}

struct BusinessUserInfo {
  1: optional i32 businessId,
  2: optional string businessName,
  3: optional i32 role,
  4: optional string email,
  5: optional i64 updated,
  6: optional i32 sourceType
}

struct AccountLimits {
  1: optional i32 userMailLimitDaily,
  2: optional i64 noteSizeMax,
  3: optional i64 resourceSizeMax,
  4: optional i32 userLinkedNotebookMax,
  5: optional i64 uploadLimit,
  6: optional i32 userNoteCountMax,
  7: optional i32 userNotebookCountMax,
  8: optional i32 userTagCountMax,
  9: optional i32 noteTagCountMax,
  10: optional i32 userSavedSearchesMax,
  11: optional i32 noteResourceCountMax,
  12: optional i32 userDeviceLimit,
  13: optional i32 userAdvertisedDeviceLimit,
  14: optional i32 userWorkspaceCountMax,
  15: optional i64 materialSizeMax,
  16: optional i64 mindMapCountMax,
  17: optional i32 astContentWordsLimit,
  18: optional i32 materialUploadCntMax
}

struct UserLoginChannel {
  1: optional string phoneNumber,
  2: optional string clPhoneNumber
}

struct SuperAccount {
  1: required string id,
  2: required i32 provider,
  3: required i32 userId,
  4: optional i64 created,
  5: optional i64 updated,
  6: optional i64 uploadLimit,
  7: optional i64 uploadLimitEnd,
  8: optional i64 uploadLimitNextMonth,
  9: optional i64 uploaded,
  10: optional i32 status,
  11: optional i64 serviceStart,
  14: optional i64 noteSizeMax
}

struct User {
  1: optional i32 id,
  2: optional string username,
  3: optional string email,
  4: optional string name,
  6: optional string timezone,
  7: optional i32 privilege,
  9: optional i64 created,
  10: optional i64 updated,
  11: optional i64 deleted,
  13: optional bool active,
  14: optional string shardId,
  15: optional UserAttributes attributes,
  16: optional Accounting accounting,
  18: optional BusinessUserInfo businessUserInfo,
  19: optional string photoUrl,
  20: optional i64 photoLastUpdated,
  21: optional i32 serviceLevel,
  22: optional AccountLimits accountLimits,
  25: optional UserLoginChannel loginChannels,
  26: optional SuperAccount superAccount
}

struct CanMoveToContainerRestrictions {
  1: optional i32 canMoveToContainer
}

struct NotebookRestrictions {
  1: optional bool noReadNotes,
  2: optional bool noCreateNotes,
  3: optional bool noUpdateNotes,
  4: optional bool noExpungeNotes,
  5: optional bool noShareNotes,
  6: optional bool noEmailNotes,
  7: optional bool noSendMessageToRecipients,
  8: optional bool noUpdateNotebook,
  9: optional bool noExpungeNotebook,
  10: optional bool noSetDefaultNotebook,
  11: optional bool noSetNotebookStack,
  12: optional bool noPublishToPublic,
  13: optional bool noPublishToBusinessLibrary,
  14: optional bool noCreateTags,
  15: optional bool noUpdateTags,
  16: optional bool noExpungeTags,
  17: optional bool noSetParentTag,
  18: optional bool noCreateSharedNotebooks,
  19: optional i32 updateWhichSharedNotebookRestrictions,
  20: optional i32 expungeWhichSharedNotebookRestrictions,
  21: optional bool noShareNotesWithBusiness,
  22: optional bool noRenameNotebook,
  23: optional bool noSetInMyList,
  24: optional bool noChangeContact,
  26: optional CanMoveToContainerRestrictions canMoveToContainerRestrictions,
  27: optional bool noSetReminderNotifyEmail,
  28: optional bool noSetReminderNotifyInApp,
  29: optional bool noSetRecipientSettingsStack,
  30: optional bool noCanMoveNote
}

struct NotebookRecipientSettings {
  1: optional bool reminderNotifyEmail,
  2: optional bool reminderNotifyInApp,
  3: optional bool inMyList,
  4: optional string stack,
  5: optional i32 recipientStatus
}

struct Notebook {
  1: optional string guid,
  2: optional string name,
  5: optional i32 updateSequenceNum,
  6: optional bool defaultNotebook,
  7: optional i64 serviceCreated,
  8: optional i64 serviceUpdated,
  10: optional Publishing publishing,
  11: optional bool published,
  12: optional string stack,
  13: optional list<i64> sharedNotebookIds,
  14: optional list<SharedNotebook> sharedNotebooks,
  15: optional BusinessNotebook businessNotebook,
  16: optional User contact,
  17: optional NotebookRestrictions restrictions,
  18: optional NotebookRecipientSettings recipientSettings,
  19: optional string workspaceGuid,
  20: optional bool inWorkspace,
  21: optional bool isSpace,
  22: optional i32 locked
}

struct LinkedNotebook {
  2: optional string shareName,
  3: optional string username,
  4: optional string shardId,
  5: optional string sharedNotebookGlobalId,
  6: optional string uri,
  7: optional string guid,
  8: optional i32 updateSequenceNum,
  9: optional string noteStoreUrl,
  10: optional string webApiUrlPrefix,
  11: optional string stack,
  12: optional i32 businessId
}

struct Tag {
  1: optional string guid,
  2: optional string name,
  3: optional string parentGuid,
  4: optional i32 updateSequenceNum
}

struct SavedSearchScope {
  1: optional bool includeAccount,
  2: optional bool includePersonalLinkedNotebooks,
  3: optional bool includeBusinessLinkedNotebooks
}

struct SavedSearch {
  1: optional string guid,
  2: optional string name,
  3: optional string query,
  4: optional i32 format,
  5: optional i32 updateSequenceNum,
  6: optional SavedSearchScope scope
}

struct NotebookDescriptor {
  1: optional string guid,
  2: optional string notebookDisplayName,
  3: optional string contactName,
  4: optional bool hasSharedNotebook,
  5: optional i32 joinedUserCount
}

struct NotebookResultSpec {
  1: optional bool includeSharedNotebooks,
  2: optional bool includeNotebookRestrictions,
  3: optional bool includeNotebookRecipientSettings
}

struct ContainerInfo {
  1: optional string guid,
  2: optional i32 type
}

struct NotebookSummary {
  1: optional string notebookGuid,
  2: optional string notebookName,
  3: optional i32 noteCount
}

struct ClientSyncRateConfig {
  1: optional i64 syncStateIntervalMillis,
  2: optional i64 updateNoteWhenIdleForMillis,
  3: optional i64 updateNoteDuringEditIntervalMillis
}

struct SyncState {
  1: required i64 currentTime,
  2: required i64 fullSyncBefore,
  3: required i32 updateCount,
  4: optional i64 uploaded,
  5: optional i64 userLastUpdated,
  6: optional i64 userMaxMessageEventId,
  7: optional i64 businessSummaryUpdated,
  8: optional i32 communicationEngineUpdateId,
  9: optional i32 currentDevicesUsed,
  10: optional bool showChoiceScreen,
  11: optional ClientSyncRateConfig clientSyncRateConfig,
  12: optional i64 businessUsersUpdateCount
}

struct Preferences {
  1: optional i32 updateSequenceNum,
  2: optional map<string,list<string>> preferences
}

struct LinkedAccount {
  1: optional i32 inAccountUserId,
  2: optional string shardId,
  3: optional string guid,
  4: optional i32 updateSequenceNum,
  5: optional string noteStoreUrl,
  6: optional string webApiUrlPrefix
}

struct Workspace {
  1: optional string guid,
  2: optional i32 contactId,
  3: optional string name,
  5: optional string backingNotebookGuid,
  6: optional i64 serviceCreated,
  7: optional i64 serviceUpdated,
  8: optional i32 userId,
  9: optional i32 updateSequenceNum,
  10: optional i32 sharingUpdateCounter,
  11: optional string descriptionText,
  12: optional i32 workspaceType,
  13: optional i32 defaultPrivilegeLevel,
  14: optional bool sample
}

struct InvitationCommon {
  1: optional string guid,
  2: optional i32 entityOwnerId,
  3: optional i32 sharerUserId,
  4: optional i64 serviceCreated,
  5: optional i64 serviceUpdated,
  6: optional i64 serviceAssigned,
  7: optional string membershipGuid
}

struct WorkspaceInvitation {
  1: optional InvitationCommon common,
  2: optional string workspaceGuid,
  3: optional i32 privilege,
  4: optional Errors.Contact contact
}

struct MembershipCommon {
  1: optional string guid,
  2: optional i32 recipientType,
  3: optional i64 recipientId,
  4: optional i32 sharerUserId,
  7: optional i32 entityOwnerId,
  9: optional i64 serviceCreated,
  10: optional i64 serviceUpdated
}

struct WorkspaceMembership {
  1: optional MembershipCommon common,
  2: optional string workspaceGuid,
  3: optional i32 privilege
}

struct WorkspaceRestrictions {
  1: optional bool noUpdateName,
  3: optional bool noCreateNotebooks,
  6: optional bool noManageShares,
  7: optional bool noCanMoveNotebook,
  8: optional bool noUpdateType,
  9: optional bool noUpdateDescription
}

struct AccessInfo {
  1: optional bool viewed,
  2: optional i64 viewedTimestamp,
  3: optional i64 accessRequestedTimestamp
}

struct WorkspaceAggregations {
  1: optional i32 notebooksCount,
  2: optional i32 notesCount,
  3: i64 maxServiceUpdated
}

struct GetWorkspaceResponse {
  1: optional Workspace workspace,
  2: optional list<WorkspaceInvitation> invitations,
  3: optional map<string,Identity> identityByInvitationsGuid,
  4: optional list<WorkspaceMembership> memberships,
  6: optional WorkspaceRestrictions workspaceRestrictions,
  7: optional list<string> notebookGuids,
  8: optional AccessInfo accessInfo,
  9: optional NotebookRestrictions notebookRestrictions,
  10: optional WorkspaceAggregations aggregations,
  11: optional bool member
}

struct SyncChunk {
  1: required i64 currentTime,
  2: optional i32 chunkHighUSN,
  3: required i32 updateCount,
  4: optional list<Note> notes,
  5: optional list<Notebook> notebooks,
  6: optional list<Tag> tags,
  7: optional list<SavedSearch> searches,
  8: optional list<Resource> resources,
  9: optional list<string> expungedNotes,
  10: optional list<string> expungedNotebooks,
  11: optional list<string> expungedTags,
  12: optional list<string> expungedSearches,
  13: optional list<LinkedNotebook> linkedNotebooks,
  14: optional list<string> expungedLinkedNotebooks,
  15: optional Preferences preferences,
  16: optional list<string> notesNoLongerSharedWithMe,
  17: optional list<LinkedAccount> linkedAccounts,
  18: optional list<string> expungedLinkedAccounts,
  19: optional list<GetWorkspaceResponse> workspaces,
  20: optional list<string> expungedWorkspaces
}

struct SyncChunkFilter {
  1: optional bool includeNotes,
  2: optional bool includeNoteResources,
  3: optional bool includeNoteAttributes,
  4: optional bool includeNotebooks,
  5: optional bool includeTags,
  6: optional bool includeSearches,
  7: optional bool includeResources,
  8: optional bool includeLinkedNotebooks,
  9: optional bool includeExpunged,
  10: optional bool includeNoteApplicationDataFullMap,
  11: optional string requireNoteContentClass,
  12: optional bool includeResourceApplicationDataFullMap,
  13: optional bool includeNoteResourceApplicationDataFullMap,
  14: optional bool includePreferences,
  15: optional set<string> notebookGuids,
  16: optional bool omitSharedNotebooks,
  17: optional bool includeSharedNotes,
  18: optional bool includeNotesSharedWithMe,
  19: optional i32 inAccountUserId,
  20: optional bool includeLinkedAccounts,
  21: optional bool includeWorkspacesContent,
  22: optional bool includeWorkspaces,
  23: optional set<string> workspaceGuids,
  24: optional bool includeWorkspacesWithoutMembership,
  25: optional bool includeCoSpaceNotebook
}

struct ResultFilter {
  1: optional string type,
  2: optional string value,
  3: optional string displayValue
}

struct NoteFilter {
  1: optional i32 order,
  2: optional bool ascending,
  3: optional string words,
  4: optional string notebookGuid,
  5: optional list<string> tagGuids,
  6: optional string timeZone,
  7: optional bool inactive,
  8: optional string emphasized,
  9: optional bool includeAllReadableNotebooks,
  10: optional string context,
  11: optional string rawWords,
  12: optional binary searchContextBytes,
  13: optional list<ResultFilter> selectedFilters,
  14: optional ContainerInfo scope,
  15: optional bool includeAllReadableWorkspaces,
  16: optional bool showNotesInCoSpace,
  17: optional string sourceApplication
}

struct NotesMetadataResultSpec {
  2: optional bool includeTitle,
  5: optional bool includeContentLength,
  6: optional bool includeCreated,
  7: optional bool includeUpdated,
  8: optional bool includeDeleted,
  10: optional bool includeUpdateSequenceNum,
  11: optional bool includeNotebookGuid,
  12: optional bool includeTagGuids,
  14: optional bool includeAttributes,
  20: optional bool includeLargestResourceMime,
  21: optional bool includeLargestResourceSize
}

struct NoteMetadata {
  1: required string guid,
  2: optional string title,
  5: optional i32 contentLength,
  6: optional i64 created,
  7: optional i64 updated,
  8: optional i64 deleted,
  10: optional i32 updateSequenceNum,
  11: optional string notebookGuid,
  12: optional list<string> tagGuids,
  14: optional NoteAttributes attributes,
  20: optional string largestResourceMime,
  21: optional i32 largestResourceSize
}

struct NotesMetadataList {
  1: required i32 field1,
  2: required i32 totalNotes,
  3: required list<NoteMetadata> notes,
  4: optional list<string> field4,
  5: optional list<string> field5,
  6: optional i32 field6,
  7: optional binary field7,
  8: optional list<ResultFilter> field8,
  9: optional string field9
}

struct NoteResultSpec {
  1: optional bool includeContent,
  2: optional bool includeResourcesData,
  3: optional bool includeResourcesRecognition,
  4: optional bool includeResourcesAlternateData,
  5: optional bool includeSharedNotes,
  6: optional bool includeNoteAppDataValues,
  7: optional bool includeResourceAppDataValues,
  8: optional bool includeAccountLimits
}

struct NoteAdditionalInfoFilter {
  1: optional i32 limitSizeInByte,
  2: optional list<string> limitMediaTypes
}

struct ContactsQuery {
  1: optional i32 maxEntries,
  2: optional string prefix
}

struct BusinessQuery {
  1: optional NoteFilter filter,
  2: optional i32 numExperts,
  3: optional bool includeNotebooks,
  4: optional bool includeNotesCounts
}

struct BusinessUserAttributes {
  1: optional string title,
  2: optional string location,
  3: optional string department,
  4: optional string mobilePhone,
  5: optional string linkedInProfileUrl,
  6: optional string workPhone,
  7: optional i64 companyStartDate
}

struct UserProfile {
  1: optional i32 id,
  2: optional string name,
  3: optional string email,
  4: optional string username,
  5: optional BusinessUserAttributes attributes,
  6: optional i64 joined,
  7: optional i64 photoLastUpdated,
  8: optional string photoUrl,
  9: optional i32 role,
  10: optional i32 status,
  11: optional string phoneNumber
}

struct BusinessQueryResult {
  1: optional i32 field1,
  2: optional map<string,i32> notesCounts,
  3: optional list<UserProfile> experts,
  4: optional list<Notebook> notebooks
}

struct RelatedQuery {
  1: optional string noteGuid,
  2: optional string plainText,
  3: optional NoteFilter filter,
  4: optional string referenceUri,
  5: optional string context,
  6: optional string cacheKey
}

struct RelatedResultSpec {
  1: optional i32 maxNotes,
  2: optional i32 maxNotebooks,
  3: optional i32 maxTags,
  4: optional bool writableNotebooksOnly,
  5: optional bool includeContainingNotebooks,
  6: optional bool includeDebugInfo,
  7: optional i32 maxExperts,
  8: optional i32 maxRelatedContent,
  9: optional set<i32> relatedContentTypes
}

struct RelatedContentImage {
  1: optional string url,
  2: optional i32 width,
  3: optional i32 height,
  4: optional double pixelRatio,
  5: optional i32 fileSize
}

struct RelatedContent {
  1: optional string contentId,
  2: optional string title,
  3: optional string url,
  4: optional string sourceId,
  5: optional string sourceUrl,
  6: optional string sourceFaviconUrl,
  7: optional string sourceName,
  8: optional i64 date,
  9: optional string teaser,
  10: optional list<RelatedContentImage> thumbnails,
  11: optional i32 contentType,
  12: optional i32 accessType,
  13: optional string visibleUrl,
  14: optional string clipUrl,
  15: optional Errors.Contact contact,
  16: optional list<string> authors
}

struct RelatedResult {
  1: optional list<Note> notes,
  2: optional list<Notebook> notebooks,
  3: optional list<Tag> tags,
  4: optional list<NotebookDescriptor> containingNotebooks,
  5: optional string debugInfo,
  6: optional list<UserProfile> experts,
  7: optional list<RelatedContent> relatedContent,
  8: optional string cacheKey,
  9: optional i32 cacheExpires
}

struct RelatedContentProfile {
  1: optional string id,
  2: optional string sourceId,
  3: optional i32 userId,
  4: optional i32 type,
  5: optional string fullName,
  6: optional string callingName,
  7: optional string photoUrl,
  8: optional string shortDescription,
  9: optional string longDescription,
  10: optional list<string> contactUrls,
  11: optional map<string,string> organizations
}

struct RelatedContentProfilePage {
  1: optional RelatedContentProfile field1,
  2: optional UserProfile field2
}

struct RelatedContentSourcePreference {
  1: optional string field1,
  2: optional bool field2,
  3: optional string field3,
  4: optional string field4,
  5: optional string field5,
  6: optional string field6,
  7: optional i32 field7
}

struct FilteredSearchRequest {
  1: optional binary searchContextBytes,
  2: optional string processedQuery,
  3: optional string rawQuery,
  4: optional string notebookGuid,
  5: optional list<string> tagGuids,
  6: optional string timeZone,
  7: optional bool inactive,
  8: optional bool includeAllReadableNotebooks,
  9: optional i32 offset,
  10: optional i32 maxResults,
  11: optional list<ResultFilter> selectedFilters,
  12: optional i32 order,
  13: optional bool ascending
}

struct SearchSuggestion {
  1: optional string field1
}

struct SuggestionObject {
  1: optional string field1,
  2: optional string field2,
  3: optional string field3,
  4: optional double field4,
  5: optional string field5
}

struct SearchSuggestionQuery {
  1: optional string prefix,
  2: optional NoteFilter contextFilter
}

struct CustomAttribute {
  1: optional string name,
  2: optional string value
}

struct SearchSuggestionQueryV2 {
  1: optional string query,
  2: optional i32 maxResults,
  3: optional NoteFilter contextFilter,
  4: optional list<CustomAttribute> customAttributes
}

struct SearchSuggestionResultSpec {
  1: optional i32 maxTypeAheadSuggestions
}

struct BusinessUserFilter {
  1: optional list<i32> roles,
  2: optional i64 createdBefore,
  3: optional list<i32> statuses,
  4: optional i32 serviceLevel
}

struct UserIdentity {
  1: optional i32 type,
  2: optional string stringIdentifier,
  3: optional i64 longIdentifier
}

struct AccountLimitsRequest {
  1: i32 serviceLevel,
  2: optional bool clAccount
}

struct OAuthCredential {
  1: optional i16 serviceId,
  2: optional i16 oAuthVersion,
  3: optional string accessToken,
  4: optional string scope,
  5: optional i64 created,
  6: optional i64 updated,
  7: optional i64 expires,
  8: optional i64 refreshAfter,
  9: optional string instanceUrl
}

struct PublicUserInfo {
  1: required i32 userId,
  2: required string shardId,
  3: optional i32 field3,
  4: optional string field4,
  5: optional string field5,
  6: optional string field6,
  7: optional i32 field7,
  8: optional bool field8,
  9: optional bool field9
}

struct UserUrls {
  1: optional string noteStoreUrl,
  2: optional string webApiUrlPrefix,
  3: optional string userStoreUrl,
  4: optional string utilityUrl,
  5: optional string messageStoreUrl,
  6: optional string userWebSocketUrl,
  7: optional string communicationEngineUrl,
  8: optional string workspaceDashboardUrl,
  9: optional string workspaceDirectoryUrl
}

struct AuthenticationResult {
  1: required i64 currentTime,
  2: required string authenticationToken,
  3: required i64 expiration,
  4: optional User user,
  5: optional PublicUserInfo publicUserInfo,
  6: optional string field6,
  7: optional string field7,
  8: optional bool secondFactorRequired,
  9: optional string secondFactorDeliveryHint,
  10: optional UserUrls urls,
  11: optional bool field11,
  12: optional bool field12
}

struct BusinessInviteInfo {
  1: optional i32 field1
}

struct LoginIdentity {
  1: optional i32 field1,
  2: optional string field2,
  3: optional i32 field3
}

struct LoginIdentityInfo {
  1: optional LoginIdentity field1,
  2: optional list<LoginIdentity> field2
}

struct LoginInfo {
  1: optional i32 field1,
  2: optional set<BusinessInviteInfo> field2,
  3: optional i32 field3,
  4: optional LoginIdentityInfo field4
}

struct OpenIdCredential {
  1: string tokenPayload,
  2: i32 serviceProvider
}

struct GetLoginInfoRequest {
  1: optional string usernameOrEmail,
  2: optional OpenIdCredential openIdCredential
}

struct AuthenticationParameters {
  1: optional string usernameOrEmail,
  2: optional string password,
  3: optional string ssoLoginToken,
  4: optional string consumerKey,
  5: optional string consumerSecret,
  6: optional string deviceIdentifier,
  7: optional string deviceDescription,
  8: optional bool supportsTwoFactor,
  9: optional bool supportsBusinessOnlyAccounts,
  10: optional OpenIdCredential openIdCredential,
  11: optional string thirdPartyAuthCode
}

struct OneTimePasswordParam {
  1: string sessionId,
  2: string code
}

struct ExpungeUserParam {
  1: string identity,
  2: string identityType,
  3: optional OneTimePasswordParam otpParam
}

struct BindWithThirdPartyRequest {
  1: optional string authenticationToken,
  2: optional string thirdPartyAuthCode
}

struct PushNotificationCredentials {
  1: binary iosDeviceToken,
  2: string gcmRegistrationId
}

struct FeatureAvailability {
  1: optional i32 featureKey,
  2: optional bool field2
}

struct BootstrapSettings {
  1: required string serviceHost,
  2: required string marketingUrl,
  3: required string supportUrl,
  4: required string accountEmailDomain,
  5: optional bool enableFacebookSharing,
  7: optional bool enableSupportTickets,
  8: optional bool enableSharedNotebooks,
  9: optional bool enableSingleNoteSharing,
  11: optional bool enableTwitterSharing,
  12: optional bool enableLinkedInSharing,
  13: optional bool field13,
  14: optional string cardscanUrl,
  15: optional string field15,
  16: optional bool enableGoogle,
  17: optional bool field17,
  18: optional bool field18,
  19: optional bool field19,
  20: optional LocalizedString field20,
  21: optional LocalizedString field21,
  22: optional bool field22,
  23: optional LocalizedString field23,
  24: optional LocalizedString field24,
  25: optional string field25,
  26: optional string field26,
  27: optional bool field27
}

struct BootstrapProfile {
  1: required string name,
  2: required BootstrapSettings settings
}

struct BootstrapInfo {
  1: required list<BootstrapProfile> profiles
}

struct InvitationShareRelationship {
  1: optional string displayName,
  2: optional UserIdentity recipientUserIdentity,
  3: optional i32 privilege,
  5: optional i32 sharerUserId
}

struct ShareRelationshipRestrictions {
  1: optional bool noSetReadOnly,
  2: optional bool noSetReadPlusActivity,
  3: optional bool noSetModify,
  4: optional bool noSetFullAccess
}

struct MemberShareRelationship {
  1: optional string displayName,
  2: optional i32 recipientUserId,
  3: optional i32 bestPrivilege,
  4: optional i32 individualPrivilege,
  5: optional ShareRelationshipRestrictions restrictions,
  6: optional i32 sharerUserId
}

struct ShareRelationships {
  1: optional list<InvitationShareRelationship> invitations,
  2: optional list<MemberShareRelationship> memberships,
  3: optional ShareRelationshipRestrictions restrictions
}

struct ManageNotebookSharesParameters {
  1: optional string notebookGuid,
  2: optional string inviteMessage,
  3: optional list<MemberShareRelationship> membershipsToUpdate,
  4: optional list<InvitationShareRelationship> invitationsToCreateOrUpdate,
  5: optional list<UserIdentity> unshares,
  6: optional string stack
}

struct ManageNotebookSharesError {
  1: optional UserIdentity userIdentity,
  2: optional Errors.OrbisUserException userException,
  3: optional Errors.OrbisNotFoundException notFoundException
}

struct ManageNotebookSharesResult {
  1: optional list<ManageNotebookSharesError> errors
}

struct NotebookShareTemplate {
  1: optional string notebookGuid,
  2: optional list<Errors.Contact> recipientContacts,
  3: optional i32 privilege,
  4: optional i64 recipientThreadId,
  5: optional string stack
}

struct CreateOrUpdateNotebookSharesResult {
  1: optional i32 updateSequenceNum,
  2: optional list<SharedNotebook> field2
}

struct NoteInvitationShareRelationship {
  1: optional string displayName,
  2: optional i64 recipientIdentityId,
  3: optional i32 privilege,
  5: optional i32 sharerUserId
}

struct NoteShareRelationshipRestrictions {
  1: optional bool noSetReadNote,
  2: optional bool noSetModifyNote,
  3: optional bool noSetFullAccess
}

struct NoteMemberShareRelationship {
  1: optional string displayName,
  2: optional i32 recipientUserId,
  3: optional i32 privilege,
  4: optional NoteShareRelationshipRestrictions restrictions,
  5: optional i32 sharerUserId
}

struct NoteShareRelationships {
  1: optional list<NoteInvitationShareRelationship> invitations,
  2: optional list<NoteMemberShareRelationship> memberships,
  3: optional NoteShareRelationshipRestrictions restrictions,
  4: optional i32 field4
}

struct ManageNoteSharesParameters {
  1: optional string noteGuid,
  2: optional list<NoteMemberShareRelationship> membershipsToUpdate,
  3: optional list<NoteInvitationShareRelationship> invitationsToUpdate,
  4: optional list<i32> membershipsToUnshare,
  5: optional list<i64> invitationsToUnshare
}

struct ManageNoteSharesError {
  1: optional i64 identityId,
  2: optional i32 userId,
  3: optional Errors.OrbisUserException userException,
  4: optional Errors.OrbisNotFoundException notFoundException
}

struct ManageNoteSharesResult {
  1: optional list<ManageNoteSharesError> errors
}

struct SharedNoteTemplate {
  1: optional string noteGuid,
  2: optional list<Errors.Contact> recipientContacts,
  3: optional i32 privilege,
  4: optional i64 recipientThreadId,
  5: optional bool needSupportDownPrivilege
}

struct EventLogShareNoteRequest {
  1: optional i32 noteOwnerId,
  2: optional string noteGuid,
  3: optional string qualifier,
  4: optional i64 identityId,
  5: optional bool success,
  6: i64 timeStamp,
  7: string sign,
  8: string authToken,
  9: optional string userAgent
}

struct PinnedContent {
  1: optional string workspaceGuid,
  2: optional i32 entityType,
  3: optional string entityGuid,
  4: optional string entityUri,
  5: optional string entityTitle,
  6: optional string entityParentGuid,
  7: optional i64 serviceCreated,
  8: optional i64 serviceUpdated
}

struct GetWorkspaceResponseSpec {
  1: optional bool includeInvitations,
  2: optional bool includeIdentityByInvitationsGuid,
  3: optional bool includeMemberships,
  4: optional bool includeWorkspaceRestrictions,
  6: optional bool includeNotebookGuids,
  7: optional bool includeAccessInfo,
  8: optional bool includeNotebookRestrictions,
  9: optional bool includeDiscoverableWorkspaces,
  10: optional bool includeAggregations,
  11: optional bool includeOpenWorkspaces
}

struct WorkspaceFilter {
  1: optional set<i32> includeTypes,
  2: optional bool includeWorkspacesWithoutMembership
}

struct ManageWorkspaceSharingRequest {
  1: optional string workspaceGuid,
  2: optional list<WorkspaceMembership> membershipsToUpdate,
  3: optional list<WorkspaceInvitation> invitationsToCreateOrUpdate,
  4: optional list<string> membershipsToRemove
}

struct RecommendationRequest {
  1: optional string workspaceGuid,
  2: optional string profile
}

struct CooperationSpaceParameters {
  1: string spaceId,
  2: optional i32 notebookIdInSpace,
  3: optional string notebookUUIdInSpace,
  4: optional i32 ownerUserId
}

struct ManageWorkspaceMembershipResponse {
  1: optional WorkspaceMembership membership,
  2: optional Errors.ErrorResponse error
}

struct ManageWorkspaceInvitationResponse {
  1: optional WorkspaceInvitation invitation,
  2: optional WorkspaceMembership membership,
  3: optional Identity identity,
  4: optional Errors.ErrorResponse error
}

struct ManageWorkspaceRemoveResponse {
  1: optional string field1,
  2: optional Errors.ErrorResponse error,
  3: optional WorkspaceMembership membership
}

struct ManageWorkspaceSharingResponse {
  1: optional bool field1,
  2: optional list<ManageWorkspaceMembershipResponse> membershipResponses,
  3: optional list<ManageWorkspaceInvitationResponse> invitationResponses,
  4: optional list<ManageWorkspaceRemoveResponse> removeResponses
}

struct BusinessInvitation {
  1: optional i32 field1,
  2: optional string field2,
  3: optional i32 field3,
  4: optional i32 field4,
  5: optional i32 field5,
  6: optional bool field6,
  7: optional i64 field7,
  8: optional i64 field8,
  9: optional i32 field9,
  10: optional i32 field10,
  11: optional string field11,
  12: optional string field12
}

struct MessageAttachment {
  1: optional string guid,
  2: optional string shardId,
  3: optional i32 type,
  4: optional string title,
  5: optional string snippet,
  6: optional string noteStoreUrl,
  7: optional i32 userId,
  8: optional string webApiUrlPrefix
}

struct Message {
  1: optional i64 id,
  2: optional i32 senderId,
  3: optional i64 messageThreadId,
  4: optional i64 sentAt,
  5: optional string body,
  6: optional list<MessageAttachment> attachments,
  7: optional i64 eventId,
  8: optional bool reshareMessage,
  9: optional set<i64> destinationIdentityIds,
  10: optional i64 sumId,
  11: optional i32 specialTag,
  12: optional i32 auditStatus
}

struct MessageSyncFilter {
  1: optional i64 afterEventId
}

struct MessageFilter {
  1: optional i64 startMessageId,
  2: optional i32 direction
}

struct CreateMessageThreadSpec {
  1: optional Message message,
  2: optional list<Errors.Contact> participants,
  3: optional string messageThreadName,
  4: optional bool groupThread
}

struct Destination {
  1: optional i64 messageThreadId,
  2: optional list<Errors.Contact> recipients
}

struct FindMessagesFilter {
  1: optional string query,
  2: optional string sortField,
  3: optional bool reverse,
  4: optional bool includeBlocked
}

struct FindMessagesPagination {
  1: optional i64 afterMessageId,
  2: optional i32 afterOffset
}

struct FindMessagesResultSpec {
  1: optional bool includeBody,
  2: optional bool includeAttachments,
  3: optional bool includeDestinationIdentityIds
}

struct UpdateParticipantsSpec {
  1: optional i64 threadId,
  2: optional list<Errors.Contact> participantsToAdd,
  3: optional list<i64> participantsToRemove
}

struct MessageThread {
  1: required i64 id,
  2: required list<i64> field2,
  3: optional string field3,
  4: optional i64 field4,
  5: optional i64 field5,
  6: optional string field6,
  8: optional bool field8,
  9: optional i64 field9
}

struct UserThread {
  1: required MessageThread thread,
  2: optional i64 field2,
  3: optional i64 field3,
  4: optional i64 field4
}

struct MessageThreadChange {
  1: optional i64 id,
  2: optional i32 changeType,
  3: optional i64 field3,
  4: optional i32 field4,
  5: optional i64 field5,
  6: optional i64 field6,
  7: optional string field7,
  8: optional Identity identity
}

struct MessageSyncChunk {
  1: optional i64 chunkHighEventId,
  2: optional i64 serviceHighEventId,
  3: optional list<UserThread> threads,
  4: optional list<Message> messages,
  5: optional list<Identity> identities,
  6: optional list<MessageThreadChange> threadChanges
}

struct CreateMessageThreadResult {
  1: optional i64 field1,
  2: optional i64 field2,
  3: optional list<i64> field3
}

struct FindMessagesResult {
  1: required list<Message> messages,
  2: optional i32 field2,
  3: optional FindMessagesPagination pagination
}

struct GetThreadsResult {
  1: optional list<UserThread> threads,
  2: optional list<Identity> identities
}

struct GetMessagesResult {
  1: optional list<Message> messages,
  2: optional bool field2,
  3: optional list<MessageThreadChange> threadChanges
}

struct ReinviteContactResult {
  1: optional list<i64> field1
}

struct UpdateParticipantsResult {
  1: optional map<i64,Errors.Contact> field1
}

struct RealTimeAuthentication {
  1: optional string authenticationToken
}

struct RealTimePing {
}

struct RealTimeRequest {
  1: optional RealTimeAuthentication realTimeAuthentication,
  2: optional RealTimePing realTimePing
}

struct RealTimeAuthenticationResult {
  1: optional i16 pingFrequencySeconds,
  2: optional i64 maxMessageEventId
}

struct MessageNotification {
  1: optional MessageSyncChunk syncChunk,
  2: optional i64 previousEventId
}

struct RealTimeNotification {
  1: optional RealTimeAuthenticationResult authenticationResult,
  2: optional MessageNotification messageNotification,
  3: optional RealTimePing ping
}

struct SupportTicket {
  1: optional string applicationVersion,
  2: optional string contactEmail,
  3: optional string osInfo,
  4: optional string deviceInfo,
  5: optional string carrierInfo,
  6: optional string connectionInfo,
  7: optional Data logFile,
  8: optional string subject,
  9: optional string issueDescription,
  10: optional list<string> tags
}

struct AppFeedback {
  1: optional i8 rating,
  2: optional SupportTicket feedback,
  3: optional bool requestFollowup,
  4: optional i8 ratingPerformance,
  5: optional i8 ratingFeatures,
  6: optional i8 ratingStability,
  7: optional i8 ratingEaseOfUse,
  8: optional i8 ratingTranslation
}

struct Survey {
  1: optional i32 id,
  2: optional i32 entityType,
  3: optional string entityGuid,
  4: optional string name,
  5: optional string descriptionNoteGuid,
  6: optional bool isAnonymous,
  7: optional bool useNoteForDescription,
  8: optional i64 openDate,
  9: optional i64 closeDate,
  10: optional i32 status,
  11: optional i64 created,
  12: optional i64 updated,
  13: optional i32 userId
}

struct SurveyItemRating {
  1: optional i32 field1,
  2: optional i32 field2,
  3: optional i64 field3,
  4: optional i64 field4,
  5: optional i32 field5,
  6: optional string field6
}

struct SurveyItemComment {
  1: optional i32 field1,
  2: optional i32 field2,
  3: optional i64 field3,
  4: optional i64 field4,
  5: optional string field5
}

struct SurveyItem {
  1: optional i32 field1,
  2: optional i32 field2,
  3: optional i32 field3,
  4: optional string field4,
  5: optional i32 field5,
  6: optional double field6,
  7: optional string field7,
  8: optional list<SurveyItemRating> ratings,
  9: optional i64 field9,
  10: optional i64 field10,
  11: optional list<SurveyItemComment> comments
}

struct BetaFeature {
  1: optional string field1,
  2: optional string field2,
  3: optional string field3,
  4: optional string field4,
  5: optional string field5,
  6: optional bool field6
}

struct BetaFeatureEnrollment {
  1: optional string field1,
  2: optional string field2,
  3: optional string field3,
  4: optional i32 field4,
  5: optional i32 field5,
  6: optional i32 field6,
  7: optional string field7,
  8: optional i64 field8
}

struct ConfigValuesRequest {
  1: optional set<string> keys
}

struct MoveNoteBetweenAccountsParams {
  1: optional string sourceNoteGuid,
  2: optional string targetNotebookGuid
}

struct MoveNotebookBetweenAccountsParams {
  1: optional string sourceNotebookGuid
}

struct MoveNotebooksBetweenAccountsParams {
  1: optional list<string> sourceNotebookGuids
}

struct MoveNoteBetweenAccountsResult {
  1: optional Note field1,
  2: optional Note field2
}

struct MoveNotebooksBetweenAccountsError {
  1: optional string field1,
  2: optional i32 field2,
  3: optional string field3
}

struct MoveNotebooksBetweenAccountsResult {
  1: optional list<Notebook> notebooks,
  2: optional list<MoveNotebooksBetweenAccountsError> errors
}

struct TimeZoneSpec {
  1: optional string id,
  2: optional i32 rawUTCOffsetMillis,
  3: optional i32 dstSavingsAdjustmentMillis,
  4: optional i64 nextEnterDaylightSavings,
  5: optional i64 nextLeaveDaylightSavings
}

struct TimeZone {
  1: optional string field1,
  2: optional string field2,
  3: optional i32 field3,
  4: optional i32 field4,
  5: optional i64 field5,
  6: optional i64 field6
}

struct ClientUsageMetrics {
  1: optional i32 sessions,
  2: optional string subjectConsumerKey,
  3: optional string subjectConsumerSecret
}

struct MarketingEmailParameters {
  1: optional i32 marketingEmailType
}

struct CrossPromotionInfo {
  1: optional bool usesQuillboxWindows,
  2: optional bool usesQuillboxMac,
  3: optional bool usesQuillboxIOS,
  4: optional bool usesQuillboxAndroid,
  5: optional bool usesWebClipper,
  6: optional bool usesVistane,
  7: optional bool usesPlatevoIOS,
  8: optional bool usesPlatevoAndroid,
  9: optional bool usesScrivoIOS,
  10: optional bool usesMarkatoWindows,
  11: optional bool usesMarkatoMac,
  12: optional bool usesMarkatoIOS,
  13: optional bool usesMarkatoAndroid,
  14: optional bool usesQuillboxSalesforce
}

struct NoteCardMetadata {
  1: optional string field1,
  2: optional string field2,
  3: optional i64 field3,
  4: optional string field4,
  5: optional string field5,
  6: optional string field6,
  7: optional string field7,
  8: optional string field8
}

struct RecommendedNoteCardMetadata {
  1: optional NoteCardMetadata field1,
  2: optional string field2,
  3: optional list<NoteCardMetadata> field3,
  4: optional Workspace field4,
  5: optional bool field5
}

struct ThirdNoteMetadata {
  1: required string field1,
  2: required string field2,
  3: optional i32 field3,
  4: optional i64 field4,
  5: optional string field5,
  6: optional list<string> field6,
  7: optional string field7,
  8: optional i32 field8,
  9: required string field9,
  10: required string field10
}

struct ThirdNotesMetadataList {
  2: optional list<ThirdNoteMetadata> thirdNotes
}

struct Events {
  1: optional string field1,
  2: optional string field2
}

struct MessageContent {
  1: optional string field1,
  2: optional i64 field2
}

struct Trigger {
  1: optional i32 field1,
  2: optional map<string,string> field2
}

struct InAppMessage {
  1: optional string field1,
  2: optional i32 field2,
  3: optional Events events,
  4: optional MessageContent content,
  5: optional i32 field5,
  6: optional Trigger trigger
}

struct InAppMessageList {
  1: optional list<InAppMessage> messages
}

struct MessageInvitation {
  1: optional string field1,
  2: optional i32 field2,
  3: optional string field3,
  4: optional binary field4,
  5: optional i64 field5,
  6: optional string field6,
  7: optional i32 field7,
  8: optional i32 field8,
  9: optional i64 field9,
  10: optional i64 field10,
  11: optional i64 field11
}

struct PrivateUserInfo {
  1: required i32 field1,
  2: optional string field2
}

struct InAppMessageIdentifier {
  1: string key,
  2: i64 version
}

struct Event {
  1: string name,
  2: i64 time,
  3: string messageKey
}

struct MessageRequest {
  1: set<InAppMessageIdentifier> knownMessages,
  2: set<i32> supportedTriggers,
  3: set<i32> supportedPlacements,
  4: list<Event> events,
  5: string locale,
  6: string clientVersion
}

struct FilteredSearchResult {
  1: optional binary field1,
  2: optional i32 field2,
  3: optional i32 field3,
  4: optional list<NoteMetadata> field4,
  5: optional list<string> field5,
  6: optional list<string> field6,
  7: optional list<ResultFilter> field7,
  8: optional i32 field8
}

struct FindNotesMetadataV2Result {
  1: required i32 field1,
  2: required i32 field2,
  3: required list<NoteMetadata> field3,
  4: required list<NoteMetadata> field4,
  5: required list<NoteMetadata> field5,
  6: optional list<string> field6,
  7: optional list<string> field7,
  8: optional i32 field8,
  9: optional binary field9,
  10: optional list<ResultFilter> field10,
  11: optional string field11
}

struct FindNotesResult {
  1: required i32 field1,
  2: required i32 field2,
  3: required list<Note> field3,
  4: optional list<string> field4,
  5: optional list<string> field5,
  6: optional i32 field6,
  7: optional binary field7,
  8: optional string field8
}

struct FindNoteCountsResult {
  1: optional map<string,i32> field1,
  2: optional map<string,i32> field2,
  3: optional i32 field3
}

struct FindSearchSuggestionsResult {
  1: optional list<SearchSuggestion> field1
}

struct FindSearchSuggestionsV2Result {
  1: optional list<SuggestionObject> field1,
  2: optional list<CustomAttribute> field2
}

struct NoteAdditionalInfo {
  1: optional string field1,
  2: optional string field2,
  3: optional string field3,
  4: optional string field4,
  5: optional string field5
}

struct AuthenticateToNoteResult {
  1: optional string field1,
  2: optional string field2,
  3: optional i32 field3
}

struct AuthNoteForRtesResult {
  1: optional i32 field1,
  2: optional i32 field2,
  3: optional string field3,
  4: optional i32 field4,
  5: optional i32 field5,
  6: optional string field6
}

struct CopyResourceForTarnwickResult {
  1: optional i32 field1,
  2: optional i32 field2,
  3: optional i32 field3,
  4: optional list<string> field4
}

struct NotePermissionsForRteResult {
  1: optional i32 field1,
  2: optional NoteRestrictions field2,
  3: optional NoteRestrictions field3
}

struct UserRestrictions {
  1: optional i32 field1
}

struct SearchRecord {
  1: optional string userQuery,
  2: optional NoteFilter noteFilter,
  3: optional i32 searchScope,
  4: optional i64 searchTime,
  5: optional string selectedNoteGUID,
  6: optional i64 selectTime,
  7: optional i32 noteRank,
  8: optional i32 noteCount
}

struct SearchSelectInfo {
  1: optional binary searchContextBytes,
  2: optional string selectedNoteGUID,
  3: optional i64 selectTime,
  4: optional i32 noteRank,
  5: optional bool autoSelected,
  6: optional string userQuery
}

struct SearchExitInfo {
  1: optional binary searchContextBytes,
  2: optional i64 exitTime
}

struct LogRequestProperty {
  1: optional string name,
  2: optional string value
}

struct LogRequestEvent {
  1: optional string eventType,
  2: optional list<LogRequestProperty> properties,
  3: optional list<LogRequestProperty> sensitiveProperties
}

struct LogRequest {
  1: optional SearchRecord searchRecord,
  2: optional SearchSelectInfo selectInfo,
  3: optional SearchExitInfo exitInfo,
  4: optional LogRequestEvent logRequestEvent
}

struct LogResponse {
}

struct MultiRegisterForSyncPushNotificationsResult {
  1: optional string field1,
  2: optional binary field2
}

struct SyncPushRegistration {
  1: optional binary field1
}

struct AdParameters {
  1: optional string clientLanguage,
  2: optional i32 impressions
}

struct Ad {
  1: optional i32 id,
  2: optional i16 width,
  3: optional i16 height,
  4: optional string advertiserName,
  5: optional string imageUrl,
  6: optional string destinationUrl
}
