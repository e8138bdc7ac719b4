// Orbis service interface: the note store: sync, notes, notebooks, tags, searches, resources and sharing.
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
service NoteStore {
  Types.SyncState getSyncState(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.SyncState getSyncStateWithMetrics(1: string authenticationToken, 2: Types.ClientUsageMetrics clientMetrics)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.SyncChunk getSyncChunk(1: string authenticationToken, 2: i32 afterUSN, 3: i32 maxEntries, 4: bool fullSyncOnly)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.SyncChunk getFilteredSyncChunk(1: string authenticationToken, 2: i32 afterUSN, 3: i32 maxEntries, 4: Types.SyncChunkFilter filter)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.SyncState getLinkedNotebookSyncState(1: string authenticationToken, 2: Types.LinkedNotebook linkedNotebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SyncChunk getLinkedNotebookSyncChunk(1: string authenticationToken, 2: Types.LinkedNotebook linkedNotebook, 3: i32 afterUSN, 4: i32 maxEntries, 5: bool fullSyncOnly)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.Notebook> listNotebooks(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  list<Types.Notebook> listPublishedBusinessNotebooks(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  list<Types.Notebook> listAccessibleBusinessNotebooks(1: string authenticationToken, 2: Types.NotebookResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Notebook getNotebook(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Notebook getDefaultNotebook(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Notebook getUserNotebook(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Notebook createNotebook(1: string authenticationToken, 2: Types.Notebook notebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 updateNotebook(1: string authenticationToken, 2: Types.Notebook notebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Notebook updateNotebookWithResultSpec(1: string authenticationToken, 2: Types.Notebook notebook, 3: Types.NotebookResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 expungeNotebook(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.Tag> listTags(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  list<Types.Tag> listTagsByNotebook(1: string authenticationToken, 2: string notebookGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Tag getTag(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Tag createTag(1: string authenticationToken, 2: Types.Tag tag)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 updateTag(1: string authenticationToken, 2: Types.Tag tag)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void untagAll(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 expungeTag(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.SavedSearch> listSearches(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.SavedSearch getSearch(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.SavedSearch createSearch(1: string authenticationToken, 2: Types.SavedSearch search)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  i32 updateSearch(1: string authenticationToken, 2: Types.SavedSearch search)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 expungeSearch(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.FindNotesResult findNotes(1: string authenticationToken, 2: Types.NoteFilter filter, 3: i32 offset, 4: i32 maxNotes)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 findNoteOffset(1: string authenticationToken, 2: Types.NoteFilter filter, 3: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.NotesMetadataList findNotesMetadata(1: string authenticationToken, 2: Types.NoteFilter filter, 3: i32 offset, 4: i32 maxNotes, 5: Types.NotesMetadataResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.FindNotesMetadataV2Result findNotesMetadataV2(1: string authenticationToken, 2: Types.NoteFilter filter, 3: i32 offset, 4: i32 maxNotes, 5: Types.NotesMetadataResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.ThirdNotesMetadataList findThirdNotesMetaData(1: string authenticationToken, 2: i64 startTime, 3: i32 total)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.FilteredSearchResult filteredSearch(1: string authenticationToken, 2: Types.FilteredSearchRequest request, 3: Types.NotesMetadataResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  map<string,string> getNoteSnippets(1: string authenticationToken, 2: list<string> noteGuids, 3: i32 maxSnippetLength)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.FindNoteCountsResult findNoteCounts(1: string authenticationToken, 2: Types.NoteFilter filter, 3: bool withTrash)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note getNoteWithResultSpec(1: string authenticationToken, 2: string guid, 3: Types.NoteResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note getNote(1: string authenticationToken, 2: string guid, 3: bool withContent, 4: bool withResourcesData, 5: bool withResourcesRecognition, 6: bool withResourcesAlternateData)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Preferences getPreferences(1: string authenticationToken, 2: list<string> preferenceNames)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  i32 updatePreferences(1: string authenticationToken, 2: map<string,list<string>> preferencesToUpdate)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.LazyMap getNoteApplicationData(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string getNoteApplicationDataEntry(1: string authenticationToken, 2: string guid, 3: string key)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 setNoteApplicationDataEntry(1: string authenticationToken, 2: string guid, 3: string key, 4: string value)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 unsetNoteApplicationDataEntry(1: string authenticationToken, 2: string guid, 3: string key)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string getNoteContent(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.EnhancedNoteContent getEnhancedNoteContent(1: string authenticationToken, 2: Types.EnhancedNoteContentSpec enhancedNoteContentSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string getNoteSearchText(1: string authenticationToken, 2: string guid, 3: bool noteOnly, 4: bool tokenizeForIndexing)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string getResourceSearchText(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<string> getNoteTagNames(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note createNote(1: string authenticationToken, 2: Types.Note note)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note createNoteForCOS(1: string authenticationToken, 2: Types.Note note)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string createNoteClipper(1: string authenticationToken, 2: Types.ClipperNote note)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note updateNote(1: string authenticationToken, 2: Types.Note note)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 deleteNote(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 expungeNote(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 expungeNotes(1: string authenticationToken, 2: list<string> noteGuids)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 expungeInactiveNotes(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Note copyNote(1: string authenticationToken, 2: string noteGuid, 3: string toNotebookGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.NoteVersionId> listNoteVersions(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note getNoteVersion(1: string authenticationToken, 2: string noteGuid, 3: i32 updateSequenceNum, 4: bool withResourcesData, 5: bool withResourcesRecognition, 6: bool withResourcesAlternateData)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Resource getResource(1: string authenticationToken, 2: string guid, 3: bool withData, 4: bool withRecognition, 5: bool withAttributes, 6: bool withAlternateData)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.LazyMap getResourceApplicationData(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string getResourceApplicationDataEntry(1: string authenticationToken, 2: string guid, 3: string key)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 setResourceApplicationDataEntry(1: string authenticationToken, 2: string guid, 3: string key, 4: string value)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 unsetResourceApplicationDataEntry(1: string authenticationToken, 2: string guid, 3: string key)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 updateResource(1: string authenticationToken, 2: Types.Resource resource)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  binary getResourceData(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Resource getResourceByHash(1: string authenticationToken, 2: string noteGuid, 3: binary contentHash, 4: bool withData, 5: bool withRecognition, 6: bool withAlternateData)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  binary getResourceRecognition(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  binary getResourceAlternateData(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.ResourceAttributes getResourceAttributes(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.Ad> getAds(1: string authenticationToken, 2: Types.AdParameters adParameters)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Ad getRandomAd(1: string authenticationToken, 2: Types.AdParameters adParameters)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.Notebook getPublicNotebook(1: i32 userId, 2: string publicUri)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisNotFoundException notFoundException),

  Types.SharedNotebook createSharedNotebook(1: string authenticationToken, 2: Types.SharedNotebook sharedNotebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.SharedNotebook shareNotebook(1: string authenticationToken, 2: Types.SharedNotebook sharedNotebook, 3: string message)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.CreateOrUpdateNotebookSharesResult createOrUpdateNotebookShares(1: string authenticationToken, 2: Types.NotebookShareTemplate shareTemplate)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException, 4: Errors.OrbisInvalidContactsException invalidContactsException),

  i32 updateSharedNotebook(1: string authenticationToken, 2: Types.SharedNotebook sharedNotebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  i32 setSharedNotebookRecipientSettings(1: string authenticationToken, 2: i64 sharedNotebookId, 3: Types.SharedNotebookRecipientSettings recipientSettings)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.Notebook setNotebookRecipientSettings(1: string authenticationToken, 2: string notebookGuid, 3: Types.NotebookRecipientSettings recipientSettings)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  i32 sendMessageToSharedNotebookMembers(1: string authenticationToken, 2: string notebookGuid, 3: string messageText, 4: list<string> recipients)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.SharedNotebook> listSharedNotebooks(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  i32 expungeSharedNotebooks(1: string authenticationToken, 2: list<i64> sharedNotebookIds)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.LinkedNotebook createLinkedNotebook(1: string authenticationToken, 2: Types.LinkedNotebook linkedNotebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  i32 updateLinkedNotebook(1: string authenticationToken, 2: Types.LinkedNotebook linkedNotebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.LinkedNotebook> listLinkedNotebooks(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  i32 expungeLinkedNotebook(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult authenticateToSharedNotebook(1: string shareKeyOrGlobalId, 2: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.SharedNotebook getSharedNotebookByAuth(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void emailNote(1: string authenticationToken, 2: Types.NoteEmailParameters parameters)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  string shareNote(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void stopSharingNote(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void stopSharingNoteWithRecipients(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.AuthenticationResult authenticateToSharedNote(1: string guid, 2: string noteKey, 3: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  list<Types.SharedNote> createOrUpdateSharedNotes(1: string authenticationToken, 2: Types.SharedNoteTemplate shareTemplate)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException, 4: Errors.OrbisInvalidContactsException invalidContactsException),

  Types.RelatedResult findRelated(1: string authenticationToken, 2: Types.RelatedQuery query, 3: Types.RelatedResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.FindSearchSuggestionsResult findSearchSuggestions(1: string authenticationToken, 2: Types.SearchSuggestionQuery query, 3: Types.SearchSuggestionResultSpec resultSpec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.FindSearchSuggestionsV2Result findSearchSuggestionsV2(1: string authenticationToken, 2: Types.SearchSuggestionQueryV2 request)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void updateUserSetting(1: string authenticationToken, 2: i32 setting, 3: string value)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.TimeZone> findTimeZones(1: string authenticationToken, 2: Types.TimeZoneSpec timeZoneSpec, 3: i32 maxTimeZones)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  list<Errors.Contact> findContacts(1: string authenticationToken, 2: Types.ContactsQuery query)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.BusinessQueryResult findInBusiness(1: string authenticationToken, 2: Types.BusinessQuery query)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 shareNoteWithBusiness(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  i32 stopSharingNoteWithBusiness(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  void requestAccessToNotebook(1: string authToken, 2: string notebookGuid, 3: i32 privilegeLevel)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.NoteLockStatus getNoteLockStatus(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.NoteLockStatus acquireNoteLock(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.NoteLockStatus releaseNoteLock(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  map<string,Types.NoteLockStatus> getViewersForNotes(1: string authenticationToken, 2: list<string> noteGuids)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  Types.UpdateNoteIfUsnMatchesResult updateNoteIfUsnMatches(1: string authenticationToken, 2: Types.Note note)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.ManageNotebookSharesResult manageNotebookShares(1: string authenticationToken, 2: Types.ManageNotebookSharesParameters parameters)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.ShareRelationships getNotebookShares(1: string authenticationToken, 2: string notebookGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.NoteShareRelationships getNoteShares(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.NoteShareRelationships getNoteSharesWithReadPrivilege(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.NoteShareRelationships getNoteSharesWithReadPrivilegeByLimit(1: string authenticationToken, 2: string noteGuid, 3: i32 offset, 4: i32 limit)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.ManageNoteSharesResult manageNoteShares(1: string authenticationToken, 2: Types.ManageNoteSharesParameters parameters)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.SharedNotebook joinPublishedBusinessNotebook(1: string authenticationToken, 2: string notebookGuid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  void unpublishNotebook(1: string authenticationToken, 2: string notebookGuid, 3: bool convertGroupSharesToIndividual)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  set<string> getNotebookSharesEmailAddresses(1: string authenticationToken, 2: string notebookGuid, 3: list<Types.UserIdentity> identities, 4: bool skipUnknownUserIdentities)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  i32 renameNotebook(1: string authenticationToken, 2: string notebookGuid, 3: string name)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.LogResponse sendLogRequest(1: string authenticationToken, 2: Types.LogRequest logRequest)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.SyncState getLinkedAccountSyncState(1: string authenticationToken, 2: Types.LinkedAccount linkedAccount)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.AuthenticateToNoteResult authenticateToNote(1: string authenticationToken, 2: string noteGuid)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.NoteForShare getNoteForSharing(1: string authenticationToken, 2: string guid, 3: bool copyResourceToSharingCOS)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.NoteForDiscoveryPreview getNoteForDiscoveryPreview(1: string authenticationToken, 2: string guid)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  string transformQBMLToHTML(1: Types.QbmlToHtmlRequest qbmlToHtmlRequest)
    throws (1: Errors.OrbisSystemException systemException),

  Types.LinkedNotebook getOrCreateLinkedNotebook(1: string authenticationToken, 2: Types.LinkedNotebook linkedNotebook)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException),

  Types.Note createNoteFromShared(1: string authenticationToken, 2: Types.NoteForShare note)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.NoteAdditionalInfo getNoteAdditionalInfo(1: string authenticationToken, 2: string guid, 3: string copiedIntoBucketName, 4: string baseUrlForPublicAccess, 5: bool resourcesInBase64, 6: Types.NoteAdditionalInfoFilter filter)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note createNoteInCoSpace(1: string authenticationToken, 2: Types.Note note, 3: Types.CooperationSpaceParameters cooperationSpaceInfo)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  list<Types.SharedNote> createSharedNotes(1: string authenticationToken, 2: i32 sharerUserId, 3: Types.SharedNoteTemplate shareTemplate)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisNotFoundException notFoundException, 3: Errors.OrbisSystemException systemException, 4: Errors.OrbisInvalidContactsException invalidContactsException),

  i64 getUploadedQuota(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  void increaseUploadedQuota(1: string authenticationToken, 2: i64 size)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Note createNoteForDiscovery(1: string authenticationToken, 2: Types.DiscoveryNote discoveryNote)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.AuthNoteForRtesResult authNoteForRtes(1: Types.AuthNoteForRtesRequest authNoteForRtesRequest)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.CopyResourceForTarnwickResult copyResourceForPelago(1: string authenticationToken, 2: Types.CopyResourceForTarnwickRequest request)
    throws (1: Errors.OrbisSystemException systemException, 2: Errors.OrbisUserException userException, 3: Errors.OrbisNotFoundException notFoundException)
}
