#pragma once
// The typed recorders of the sync error list: each builds one entry
// (category, detail) from a caught exception and adds it to the
// process-wide list. The exception handlers of the store connections call
// them after logging.
//
//   OrbisInvalidContactsException  "OrbisInvalidContactsException: "            parameter
//   OrbisNotFoundException         "OrbisNotFoundException: " + identifier       key
//   OrbisSystemException           "OrbisSystemException: " + code name          message
//   OrbisUserException             "OrbisUserException: " + code name            parameter
//   TException                     "TException: "                                its text
//   TProtocolException             "TProtocolException: " + kind name            its text
//   TTransportException            "TTransportException: " + kind name           its text

#include "qbclient/api/orbis/Errors_types.h"

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

namespace qbsync {

class CSyncErrorList;

// The process-wide list (created on first use).
CSyncErrorList& SyncErrorList();

void RecordSyncError(const quillbox::orbis::OrbisInvalidContactsException& failure);
void RecordSyncError(const quillbox::orbis::OrbisNotFoundException& failure);
void RecordSyncError(const quillbox::orbis::OrbisSystemException& failure);
void RecordSyncError(const quillbox::orbis::OrbisUserException& failure);
void RecordSyncError(const apache::thrift::TException& failure);
void RecordSyncError(const apache::thrift::protocol::TProtocolException& failure);
void RecordSyncError(const apache::thrift::transport::TTransportException& failure);

}  // namespace qbsync
