#pragma once
// How the store connections report the exceptions of their service calls.
// Each report does three things, in this order: it records the exception in
// the sync error list, writes its error lines to the sync log, and gives the
// SyncErrorKind the connection keeps as its last failure.
//
// The four connections share the structure and differ in their texts and in
// some kinds: the note store and message store lines begin with "* " and the
// class name, the user store and utility lines do not. Texts that come from
// the service (messages, parameters, error pages in transport failures) are
// written as short one-line excerpts; no report writes a token or a secret.

#include "qbclient/api/orbis/Errors_types.h"

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <string>

namespace qbsync {

enum class ServiceStore { NoteStore, UserStore, Utility, MessageStore };

// Each returns the SyncErrorKind of the report. `host` is the host that the
// lines about accounts name.
int ReportOrbisUserException(ServiceStore store, const quillbox::orbis::OrbisUserException& failure,
                             const std::string& host);
int ReportOrbisSystemException(ServiceStore store, const quillbox::orbis::OrbisSystemException& failure);
int ReportOrbisNotFoundException(ServiceStore store, const quillbox::orbis::OrbisNotFoundException& failure);
int ReportOrbisInvalidContactsException(ServiceStore store,
                                        const quillbox::orbis::OrbisInvalidContactsException& failure);
int ReportTProtocolException(ServiceStore store, const apache::thrift::protocol::TProtocolException& failure);
int ReportTTransportException(ServiceStore store, const apache::thrift::transport::TTransportException& failure);
int ReportTException(ServiceStore store, const apache::thrift::TException& failure);

// The error line of a not-found exception alone (no list entry, no kind),
// for the connections that treat a withdrawn share apart.
void LogOrbisNotFoundException(ServiceStore store, const quillbox::orbis::OrbisNotFoundException& failure);

// A failure that a connection detects itself, thrown so that it takes the
// reporting path of the service's own: its parameter begins "local: ".
[[noreturn]] void ThrowLocalUserException(int errorCode, const std::string& parameter);

// Orbis error codes the connections test.
inline constexpr int kOrbisBadDataFormat = 2;
inline constexpr int kOrbisPermissionDenied = 3;
inline constexpr int kOrbisDataRequired = 5;
inline constexpr int kOrbisLimitReached = 6;
inline constexpr int kOrbisQuotaReached = 7;
inline constexpr int kOrbisInvalidAuth = 8;
inline constexpr int kOrbisAuthExpired = 9;
inline constexpr int kOrbisBusinessUserDeactivated = 27;

}  // namespace qbsync
