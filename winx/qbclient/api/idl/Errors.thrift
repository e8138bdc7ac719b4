// Orbis service interface: error codes, the service exceptions and the contact they may name.
//
// Conventions every structure follows: fields are written in ascending id
// order; "optional" fields only when set; fields without a keyword on every
// write; "required" fields on every write, and their absence fails a read.
// Fields whose values form an enumeration are carried as i32, because the
// service sends numbers outside the lists the client knows. Fields named
// fieldN carry values the client keeps but gives no meaning.

namespace cpp quillbox.orbis

// The codes the client knows by name; fields hold them as i32.
enum OrbisErrorCode {
  UNKNOWN = 1,
  BAD_DATA_FORMAT = 2,
  PERMISSION_DENIED = 3,
  INTERNAL_ERROR = 4,
  DATA_REQUIRED = 5,
  LIMIT_REACHED = 6,
  QUOTA_REACHED = 7,
  INVALID_AUTH = 8,
  AUTH_EXPIRED = 9,
  DATA_CONFLICT = 10,
  QBML_VALIDATION = 11,
  SHARD_UNAVAILABLE = 12,
  LEN_TOO_SHORT = 13,
  LEN_TOO_LONG = 14,
  TOO_FEW = 15,
  TOO_MANY = 16,
  UNSUPPORTED_OPERATION = 17,
  TAKEN_DOWN = 18,
  RATE_LIMIT_REACHED = 19,
  BUSINESS_SECURITY_LOGIN_REQUIRED = 20
}

enum OrbisInvalidContactReason {
  BAD_ADDRESS = 0,
  DUPLICATE_CONTACT = 1,
  NO_CONNECTION = 2
}

struct Contact {
  1: optional string name,
  2: optional string id,
  3: optional i32 type,
  4: optional string photoUrl,
  5: optional i64 photoLastUpdated,
  6: optional binary messagingPermit,
  7: optional i64 messagingPermitExpires,
  8: optional i32 privilege
}

exception OrbisUserException {
  1: required i32 errorCode,
  2: optional string parameter
}

exception OrbisSystemException {
  1: required i32 errorCode,
  2: optional string message,
  3: optional i32 extraCode
}

exception OrbisNotFoundException {
  1: optional string identifier,
  2: optional string key
}

exception OrbisInvalidContactsException {
  1: required list<Contact> invalidContacts,
  2: optional string parameter,
  3: optional list<i32> reasons
}

struct ErrorResponse {
  1: optional bool errorFlag,
  2: optional OrbisSystemException systemException,
  3: optional OrbisUserException userException,
  4: optional OrbisNotFoundException notFoundException
}
