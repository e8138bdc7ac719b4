#pragma once
// CIdentityLoader: reads identity_attr (the people of the messaging service)
// into IdentityInfo records for the chat features, the sharing dialogs, the
// notebooks view and the sync engine's identity writer.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. The option word of each operation changes nothing: identity
// rows have no optional columns.

#include "qbclient/store/readers/RecordSet.h"

#include "platform/String.h"
#include "platform/Types.h"

class CQBBase;
class CReaderQuery;
class CUidVector;

class CIdentityLoader {
public:
    struct IdentityInfo {
        explicit IdentityInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        LONGLONG id = 0;
        CString contactName;
        CString contactId;
        int contactType = 0;
        CString contactPhotoUrl;
        double contactPhotoLastUpdated = 0;
        int userId = 0;
        bool deactivated = false;
        bool sameBusiness = false;
        bool blocked = false;
    };
    using IdentitySet = RecordSet<IdentityInfo>;
    using IdentityList = RecordList<IdentityInfo>;

    explicit CIdentityLoader(CQBBase* base) : m_base(base) {}

    bool LoadIdentity(UINT uid, IdentityInfo& identity, UINT options);
    bool LoadIdentities(IdentityList& identities, UINT options);
    bool LoadBlockedIdentities(IdentitySet& identities, UINT options);
    bool LoadIdentitiesByUids(const CUidVector& uids, IdentitySet& identities, UINT options);
    bool LoadIdentitiesByContactId(const CString& contactId, IdentitySet& identities, UINT options);
    bool LoadIdentitiesByContactId(const CString& contactId, int contactType, IdentitySet& identities,
                                   UINT options);
    bool LoadIdentitiesById(LONGLONG id, IdentitySet& identities, UINT options);
    bool LoadIdentitiesByUserId(int userId, IdentitySet& identities, UINT options);

private:
    static void ReadRow(const CReaderQuery& query, IdentityInfo& identity);
    template <class Collection>
    static bool ReadRows(CReaderQuery& query, Collection& identities);

    CQBBase* m_base;
};
