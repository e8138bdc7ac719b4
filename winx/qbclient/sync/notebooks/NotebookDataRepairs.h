#pragma once
// The one-time repairs of notebook data that earlier versions did not
// keep, filled in from the service during a sync run: the full service
// record of every notebook of the account (local flag 0x1) or of the
// business (0x2), and the current record and restriction mask of every
// linked notebook (0x1000). Each runs once per database; a database made
// since the program started has nothing to repair. A pass that fails or is
// stopped runs again in full next time.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <map>
#include <string>

class CQBBase;
class CTran;

namespace qbsync {

class CNoteStoreClient;

class OrbisNotebookDataFix {
public:
    static constexpr UINT kAccountFlag = 0x1;
    static constexpr UINT kBusinessFlag = 0x2;

    OrbisNotebookDataFix(CQBBase& base, CNoteStoreClient& client) : m_base(base), m_client(client) {}

    bool Run(UINT flag);
    bool FixNotebooks(UINT flag);
    bool FixNotebook(CTran& tran, const quillbox::orbis::Notebook& notebook);
    // Shared notebook GUID text -> the business's linked notebook; true
    // when not empty.
    bool LoadBusinessNotebookMap();

private:
    CQBBase& m_base;
    CNoteStoreClient& m_client;
    std::map<std::string, UINT> m_businessNotebooks;
};

class LinkedNotebookFix {
public:
    static constexpr UINT kFlag = 0x1000;

    LinkedNotebookFix(CQBBase& base, CNoteStoreClient& client) : m_base(base), m_client(client) {}

    bool Run();
    bool FixLinkedNotebooks();
    bool FixLinkedNotebook(CTran& tran, const quillbox::orbis::LinkedNotebook& record);
    bool RetrieveRestrictions();

private:
    CQBBase& m_base;
    CNoteStoreClient& m_client;
    // Shard id -> a linked notebook whose record was refreshed.
    std::multimap<std::string, UINT> m_refreshed;
};

}  // namespace qbsync
