// Orbis service interface: the in-app message engine page and the host program that serves it.
//
// Conventions every structure follows: fields are written in ascending id
// order; "optional" fields only when set; fields without a keyword on every
// write; "required" fields on every write, and their absence fails a read.
// Fields whose values form an enumeration are carried as i32, because the
// service sends numbers outside the lists the client knows. Fields named
// fieldN carry values the client keeps but gives no meaning.

namespace cpp quillbox.orbis.commenginev2

enum CommEnginePlacement {
  FULLSCREEN = 0,
  BANNER = 1,
  CARD = 2
}

enum CommEnginePriority {
  IMMEDIATE = 0,
  SUITABLE = 1
}

enum CommEngineEventType {
  SHOW = 0,
  DISMISS = 1,
  TRACK = 2,
  ERROR = 3
}

enum CommEngineClientType {
  MAC = 0,
  WINDOWS = 1,
  IOS = 2,
  ANDROID = 3,
  WEB = 4,
  CLIPPER = 5
}

struct Event {
  1: optional i32 type,
  2: optional i64 timeOccurred,
  3: optional string messageKey,
  4: optional string label
}

struct MessageContent {
  1: optional string templateUri,
  2: optional string contentVariablesJson
}

struct InAppMessage {
  1: optional string key,
  2: optional i32 priority,
  3: optional MessageContent content,
  4: optional i32 placement,
  5: optional bool offline,
  6: optional i64 expires
}

struct InAppMessageIdentifier {
  1: optional string key
}

struct Config {
  1: optional i64 cooldownPeriodMillis
}

struct AnalyticsEvent {
  1: optional string category,
  2: optional string action,
  3: optional string label
}

struct MessageResponse {
  1: optional list<InAppMessage> messages,
  2: optional string messageRequestGuid,
  3: optional Config config
}

struct MessageRequest {
  1: optional string guid,
  2: optional list<InAppMessageIdentifier> knownMessages,
  3: optional list<i32> supportedPlacements,
  4: optional list<Event> events,
  5: optional string locale,
  6: optional i32 commEngineJsVersion,
  7: optional i32 nativeClientVersion,
  8: optional i32 clientType,
  9: optional string uiLanguage
}

struct DebugParams {
  1: optional bool apiLogging,
  2: optional bool dataLogging,
  3: optional bool stateLogging,
  4: optional bool syncLogging,
  5: optional bool frequentSyncs,
  6: optional i64 cooldownPeriodMillis,
  7: optional bool alwaysProcessServerResponse
}

struct InitializeRequest {
  1: optional i32 clientType,
  2: optional list<i32> supportedPlacements,
  3: optional binary savedState,
  4: optional string locale,
  5: optional i32 nativeClientVersion,
  6: optional DebugParams debugParams,
  7: optional string uiLanguage
}

struct ShowRequest {
  1: optional i32 placement,
  2: optional string html,
  3: optional i32 priority
}

// The host calls the engine. Each call is one message of kind call that the
// host sends and never waits for: only the send half of the client is used.
service SharedAPIV2 {
  void processServerResponse(1: MessageResponse response),
  void initialize(1: InitializeRequest request),
  void requestPlacement(1: i32 placement),
  void placementIsVisible(1: i32 placement),
  void userAction(1: i32 placement, 2: string blob),
  void placementWasDismissed(1: i32 placement),
  void placementWillNotBeVisible(1: i32 placement),
  void htmlFetched(1: string uri, 2: string html)
}

// The engine calls the host; nothing is written back.
service MainAppV2 {
  oneway void syncMessages(1: MessageRequest request),
  oneway void show(1: ShowRequest request),
  oneway void sendAnalyticsEvent(1: AnalyticsEvent event),
  oneway void log(1: string message),
  oneway void dismissMessage(1: i32 placement),
  oneway void saveState(1: binary state),
  oneway void placementsAvailable(1: list<i32> placements),
  oneway void fetchHtml(1: string uri)
}
