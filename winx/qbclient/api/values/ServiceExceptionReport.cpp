#include "qbclient/api/values/ServiceExceptionReport.h"

#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/api/values/SyncErrorRecording.h"
#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/sync/base/LogExcerpt.h"
#include "qbclient/sync/base/SyncErrorKind.h"
#include "qbclient/sync/base/SyncLog.h"

using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using namespace quillbox::orbis;

namespace qbsync {

namespace {

bool Starred(ServiceStore store)
{
    return store == ServiceStore::NoteStore || store == ServiceStore::MessageStore;
}

const char16_t* ClassName(ServiceStore store)
{
    switch (store) {
    case ServiceStore::NoteStore:
        return u"CNoteStoreClient";
    case ServiceStore::UserStore:
        return u"CUserStoreClient";
    case ServiceStore::Utility:
        return u"CUtilityStoreClient";
    case ServiceStore::MessageStore:
        return u"CMessageStoreClient";
    }
    return u"";
}

// A line "* <Class>::<what>" for the starred stores, "<what>" for the others.
CString Lead(ServiceStore store, const char16_t* what)
{
    CString lead;
    if (Starred(store))
        lead.Format(u"* %s::%s", ClassName(store), what);
    else
        lead = what;
    return lead;
}

std::string Excerpt(const std::string& text)
{
    return LogExcerpt(text);
}

void WriteGenericUserLine(ServiceStore store, const OrbisUserException& failure)
{
    const std::string code = OrbisErrorCodeName(failure.errorCode);
    const std::string parameter = Excerpt(failure.parameter);
    if (Starred(store))
        SyncLogError(u"* errorCode=%S parameter=\"%S\"", code.c_str(), parameter.c_str());
    else
        SyncLogError(u"OrbisUserException: errorCode=%S parameter=\"%S\"", code.c_str(), parameter.c_str());
}

// A line of a fixed text, starred for the note store ("* " + text).
void WriteUserLine(ServiceStore store, const char16_t* text)
{
    if (Starred(store))
        SyncLogError(u"* %s", text);
    else
        SyncLogError(u"%s", text);
}

// A line of a format with one narrow text put in, starred like WriteUserLine.
void WriteUserLineWith(ServiceStore store, const char16_t* format, const std::string& text)
{
    CString line;
    line.Format(format, text.c_str());
    WriteUserLine(store, line.GetString());
}

// The refusals that the note store and the user store read alike; any other
// gets the general line and counts as the client's behaviour.
int SharedUserKind(ServiceStore store, const OrbisUserException& failure, const std::string& host)
{
    const std::string& parameter = failure.parameter;
    switch (failure.errorCode) {
    case 0:
        if (parameter == "local: userStore.checkVersion") {
            WriteUserLine(store, u"Client protocol version is incompatible with the service, please upgrade client");
            return syncInvalidProtocolVersion;
        }
        break;
    case kOrbisDataRequired:
        if (parameter == "username" || parameter == "password") {
            WriteUserLineWith(store, u"Missing %S", parameter);
            return syncFailedDueToInvalidAuth;
        }
        break;
    case kOrbisQuotaReached:
        WriteUserLine(store, u"Operation denied due to user upload limit");
        return syncFailedDueToQuotaReached;
    case kOrbisBusinessUserDeactivated:
        WriteUserLineWith(store, u"Business user account has been deactivated, host: %S", host);
        return syncFailedDueToInvalidAuth;
    default:
        break;
    }
    WriteGenericUserLine(store, failure);
    return syncFailedDueToClientBehavior;
}

int NoteStoreUserKind(const OrbisUserException& failure, const std::string& host)
{
    const ServiceStore store = ServiceStore::NoteStore;
    const std::string& parameter = failure.parameter;
    switch (failure.errorCode) {
    case kOrbisPermissionDenied:
        if (parameter == "User.active") {
            WriteUserLineWith(store, u"User account is deactivated, host: %S", host);
            return syncFailedDueToInvalidAuth;
        }
        if (parameter == "User.tooManyFailuresTryAgainLater") {
            WriteUserLineWith(store, u"Too many authentication attempts were made, host: %S", host);
            return syncFailedDueToInvalidAuth;
        }
        break;
    case kOrbisLimitReached: {
        struct Limit {
            const char* parameter;
            const char16_t* line;
            int kind;
        };
        static constexpr Limit kLimits[] = {
            {"Notebook", u"Notebooks limit reached.", syncFailedDueToNotebooksLimitReached},
            {"Workspace", u"Workspaces limit reached.", syncFailedDueToWorkspacesLimitReached},
            {"Tag", u"Tags limit reached.", syncFailedDueToTagsLimitReached},
            {"SavedSearch", u"Saved searches limit reached.", syncFailedDueToSavedSearchesLimitReached},
            {"NoteEmailParameters.toAddresses", u"Operation denied due to user send mail limit",
             syncFailedDueToSendingMailLimitReached},
        };
        for (const Limit& limit : kLimits) {
            if (parameter == limit.parameter) {
                WriteUserLine(store, limit.line);
                return limit.kind;
            }
        }
        break;
    }
    case kOrbisInvalidAuth:
        WriteGenericUserLine(store, failure);
        return parameter == "clientOutdated" ? syncFailedDueToOutdatedClient : syncFailedDueToInvalidAuth;
    case kOrbisAuthExpired:
        if (parameter == "authenticationToken") {
            WriteUserLine(store, u"Authentication token expired");
            return syncAuthTokenExpired;
        }
        if (parameter == "password") {
            WriteUserLine(store, u"Password expired");
            return syncPasswordExpired;
        }
        break;
    default:
        break;
    }
    return SharedUserKind(store, failure, host);
}

int UserStoreUserKind(const OrbisUserException& failure, const std::string& host)
{
    const ServiceStore store = ServiceStore::UserStore;
    const std::string& parameter = failure.parameter;
    switch (failure.errorCode) {
    case kOrbisPermissionDenied:
        if (parameter == "User.active") {
            WriteUserLineWith(store, u"User account is deactivated, host: %S", host);
        } else if (parameter == "User.tooManyFailuresTryAgainLater") {
            WriteUserLineWith(store, u"Too many authentication attempts were made, host: %S", host);
        }
        // Any other refusal gives no line: the list entry tells it.
        return syncFailedDueToInvalidAuth;
    case kOrbisInvalidAuth:
        if (parameter == "clientOutdated") {
            WriteGenericUserLine(store, failure);
            return syncFailedDueToOutdatedClient;
        }
        if (parameter == "username" || parameter == "password") {
            SyncLogError(u"Invalid %S, host: %S", parameter.c_str(), host.c_str());
            return syncFailedDueToInvalidAuth;
        }
        WriteGenericUserLine(store, failure);
        return syncFailedDueToInvalidAuth;
    case kOrbisAuthExpired:
        if (parameter == "password") {
            WriteUserLineWith(store, u"Password expired, host: %S", host);
            return syncPasswordExpired;
        }
        break;
    default:
        break;
    }
    return SharedUserKind(store, failure, host);
}

int UtilityUserKind(const OrbisUserException& failure, const std::string& host)
{
    const ServiceStore store = ServiceStore::Utility;
    if (failure.errorCode == kOrbisBusinessUserDeactivated) {
        WriteUserLineWith(store, u"Business user account has been deactivated, host: %S", host);
        return syncFailedDueToInvalidAuth;
    }
    WriteGenericUserLine(store, failure);
    return failure.parameter == "clientOutdated" ? syncFailedDueToOutdatedClient : syncFailedDueToClientBehavior;
}

int MessageStoreUserKind(const OrbisUserException& failure, const std::string& host)
{
    const ServiceStore store = ServiceStore::MessageStore;
    if (failure.errorCode == kOrbisBusinessUserDeactivated) {
        WriteUserLineWith(store, u"Business user account has been deactivated, host: %S", host);
        return syncFailedDueToInvalidAuth;
    }
    WriteGenericUserLine(store, failure);
    if (failure.errorCode == kOrbisInvalidAuth && failure.parameter == "clientOutdated")
        return syncFailedDueToOutdatedClient;
    return syncFailedDueToClientBehavior;
}

}  // namespace

int ReportOrbisUserException(ServiceStore store, const OrbisUserException& failure, const std::string& host)
{
    RecordSyncError(failure);
    if (Starred(store))
        SyncLogError(u"%s", Lead(store, u"OrbisUserException").GetString());
    switch (store) {
    case ServiceStore::NoteStore:
        return NoteStoreUserKind(failure, host);
    case ServiceStore::UserStore:
        return UserStoreUserKind(failure, host);
    case ServiceStore::Utility:
        return UtilityUserKind(failure, host);
    case ServiceStore::MessageStore:
        return MessageStoreUserKind(failure, host);
    }
    return syncFailedDueToClientBehavior;
}

int ReportOrbisSystemException(ServiceStore store, const OrbisSystemException& failure)
{
    RecordSyncError(failure);
    const std::string code = OrbisErrorCodeName(failure.errorCode);
    const std::string message = Excerpt(failure.message);
    SyncLogError(u"%s: errorCode=%S message=\"%S\"", Lead(store, u"OrbisSystemException").GetString(), code.c_str(),
                 message.c_str());
    if (store == ServiceStore::UserStore && failure.errorCode == kOrbisInvalidAuth)
        return syncFailedDueToInvalidAuth;
    return syncFailedDueToServerProblem;
}

void LogOrbisNotFoundException(ServiceStore store, const OrbisNotFoundException& failure)
{
    CString what(u"OrbisNotFoundException");
    CString lead;
    if (Starred(store)) {
        lead = Lead(store, what.GetString());
    } else {
        lead.Format(u"%s::%s", ClassName(store), what.GetString());
    }
    const std::string identifier = Excerpt(failure.identifier);
    const std::string key = Excerpt(failure.key);
    SyncLogError(u"%s: id=\"%S\" key=\"%S\"", lead.GetString(), identifier.c_str(), key.c_str());
}

int ReportOrbisNotFoundException(ServiceStore store, const OrbisNotFoundException& failure)
{
    RecordSyncError(failure);
    LogOrbisNotFoundException(store, failure);
    return syncFailedDueToServerProblem;
}

int ReportOrbisInvalidContactsException(ServiceStore store, const OrbisInvalidContactsException& failure)
{
    RecordSyncError(failure);
    const std::string parameter = Excerpt(failure.parameter);
    SyncLogError(u"%s: parameter=\"%S\"", Lead(store, u"OrbisInvalidContactsException").GetString(),
                 parameter.c_str());
    for (const int32_t reason : failure.reasons) {
        const std::string name = InvalidContactReasonName(reason);
        SyncLogError(u"* reason: %S", name.c_str());
    }
    for (const Contact& contact : failure.invalidContacts) {
        const std::string name = Excerpt(contact.name);
        const std::string id = Excerpt(contact.id);
        SyncLogError(u"* contact name=\"%S\", id=\"%S\", type=%u", name.c_str(), id.c_str(),
                     static_cast<unsigned>(contact.type));
    }
    return syncFailedDueToServerProblem;
}

int ReportTProtocolException(ServiceStore store, const TProtocolException& failure)
{
    RecordSyncError(failure);
    const std::string kind = ProtocolExceptionKindName(failure.getType());
    SyncLogError(u"%s: %S", Lead(store, u"TProtocolException").GetString(), kind.c_str());
    return syncFailedDueToServerProblem;
}

int ReportTException(ServiceStore store, const TException& failure)
{
    RecordSyncError(failure);
    const std::string text = Excerpt(ExceptionText(failure));
    SyncLogError(u"%s: %S", Lead(store, u"TException").GetString(), text.c_str());
    return syncFailedDueToServerProblem;
}

int ReportTTransportException(ServiceStore store, const TTransportException& failure)
{
    RecordSyncError(failure);
    const std::string text = Excerpt(failure.what());
    if (std::string(failure.what()).find(' ') != std::string::npos)
        SyncLogError(u"%S", text.c_str());
    else
        SyncLogError(u"%s: %S", Lead(store, u"TTransportException").GetString(), text.c_str());

    switch (TransportKindOf(failure)) {
    case TransportKind::Unknown:
        if (store == ServiceStore::NoteStore && std::string(failure.what()) == "Out of memory.")
            return syncFailedDueToOOM;
        return syncFailedDueToClientBehavior;
    case TransportKind::TimedOut:
        return syncFailedDueToServiceDown;
    case TransportKind::EndOfFile:
        return syncConnectionToServerLost;
    case TransportKind::Interrupted:
    case TransportKind::CorruptedData:
        return syncFailedDueToServerProblem;
    case TransportKind::BadArgs:
        return syncCouldnotConnectToServer;
    case TransportKind::NotOpen:
    case TransportKind::AlreadyOpen:
    case TransportKind::InternalError:
        return syncFailedDueToClientBehavior;
    }
    return syncFailedDueToClientBehavior;
}

void ThrowLocalUserException(int errorCode, const std::string& parameter)
{
    OrbisUserException failure;
    failure.__set_errorCode(errorCode);
    failure.__set_parameter(parameter);
    throw failure;
}

}  // namespace qbsync
