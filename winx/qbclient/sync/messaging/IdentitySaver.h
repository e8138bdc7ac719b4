#pragma once
// Writes the messaging identities of a message sync chunk into the note
// database: the identity item that carries the identity's id is updated,
// or a new one is made in IDENTITIES. Only values that differ are written,
// so an unchanged identity leaves its item untouched.
//
// One saver serves one batch of one writer task, inside the task's
// transaction; its id map is read from the store on first use.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CIdentitySaver {
public:
    explicit CIdentitySaver(CQBBase& base) : m_base(base) {}

    // The identity's local item, or null when it can be neither opened nor
    // created. Holds the database's lock for reading during the call.
    CItem* SaveIdentity(CTran& tran, const quillbox::orbis::Identity& identity);

    // The uids of the items saved, in call order.
    const std::vector<UINT>& GetSavedUids() const { return m_saved; }

private:
    void LoadIdMap(CTran& tran);
    void UpdateAttributes(CItem& item, const quillbox::orbis::Identity& identity);
    void UpdateFlag(CItem& item, bool isSet, bool value, UINT bit, bool isNew);

    CQBBase& m_base;
    std::vector<UINT> m_saved;
    std::map<std::int64_t, UINT> m_ids;
};

}  // namespace qbsync
