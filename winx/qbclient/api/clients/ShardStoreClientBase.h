#pragma once
// CShardStoreClientBase: a store connection that lives on the service's
// shards (the note store and the utility). Inside a run it can move to the
// business shard or to the shard of a notebook shared from another account,
// with the matching token; this base holds the shard and the token and the
// steps those moves share. Where the connection lands is each connection's
// own step.

#include "qbclient/api/clients/StoreClientBase.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <string>

namespace qbsync {

class INoteDatabase;

class CShardStoreClientBase : public CStoreClientBase {
public:
    // The notebook uids of ConnectToSharedNotebookShard that name no item.
    static constexpr UINT kBusinessNotebook = static_cast<UINT>(-1);
    static constexpr UINT kAccountNotebook = static_cast<UINT>(-2);

    const std::string& GetShardId() const { return m_strShardId; }

protected:
    using CStoreClientBase::CStoreClientBase;
    ~CShardStoreClientBase() = default;

    // The lines of a business shard connection, each with the quoted
    // business name.
    struct BusinessShardLines {
        const char16_t* start;  // the debug line
        const char16_t* missingShardId;
        const char16_t* missingUsername;
        const char16_t* missingToken;
    };
    // A business shard connection: none without a business; otherwise the
    // business authenticated, its user record and token checked, the token
    // taken and `connect` run to connect to the business shard. True when
    // connected; a failure is logged and gives false.
    bool BusinessShardConnection(INoteDatabase* database, const BusinessShardLines& lines,
                                 const std::function<void()>& connect);

    // The label of a notebook in the lines of a shared notebook connection:
    // the name in quotes and its owner, or what the special uids stand for.
    static CString SharedNotebookLabel(INoteDatabase* database, UINT notebookUid, bool uidWhenNameEmpty);

    // Runs a shard connection's `attempt` and gives its result; a service
    // exception is reported through the loggers (an invalid contacts one by
    // the generic logger), any other failure writes `catchAllLine`; both
    // give false.
    template <class Attempt>
    bool GuardedShardConnection(const CString& catchAllLine, Attempt&& attempt)
    {
        try {
            return attempt();
        } catch (const apache::thrift::TException&) {
            ReportCaughtFailure(InvalidContactsReport::AsTException);
        } catch (...) {
            LogCaughtUnknownFailure(catchAllLine);
        }
        return false;
    }

    // "<format>" with the texts put in.
    static CString FormatLine(const char16_t* format, const CString& first, const CString& second = CString());
    static CString Quoted(const CString& text);

    std::string m_strShardId;
    // The token the calls send unless they say otherwise.
    std::string m_strAuthToken;

private:
    static void LogCaughtUnknownFailure(const CString& line);
};

}  // namespace qbsync
