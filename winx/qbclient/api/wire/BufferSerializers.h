#pragma once
// Service structures kept in the service's own binary encoding (the Thrift
// binary protocol) in a byte buffer: for blob attributes of the database and
// files. A writer appends the encoding to the buffer; a reader decodes it
// through the bounded protocol, so that stored bytes are never trusted for
// a length or count they do not hold. Neither throws: a failure is false
// (a writer's buffer then holds what was written before it; a reader's
// structure the fields read before it).

#include "qbclient/api/wire/StructBuffer.h"
#include "qbclient/api/orbis/Types_types.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Types.h"

#include <memory>

class CQBBase;
class CTran;

namespace qbsync {

bool SerializeUserProfile(const quillbox::orbis::UserProfile& profile, CBuffer& buffer);
bool SerializeNotebook(const quillbox::orbis::Notebook& notebook, CBuffer& buffer);
bool DeserializeNotebook(quillbox::orbis::Notebook& notebook, const CBuffer& buffer);
bool SerializeAccountLimits(const quillbox::orbis::AccountLimits& limits, CBuffer& buffer);
bool DeserializeAccountLimits(quillbox::orbis::AccountLimits& limits, const CBuffer& buffer);

// The structure as the item's blob attribute (ORBIS_USERPROFILE of the base
// item, ORBIS_NOTEBOOK of a notebook), within the caller's transaction.
bool StoreUserProfile(CQBBase& base, CTran& tran, UINT item, const quillbox::orbis::UserProfile& profile);
bool StoreNotebookStruct(CQBBase& base, CTran& tran, UINT item, const quillbox::orbis::Notebook& notebook);
// ORBIS_NOTEBOOK read back, outside a transaction (or within `tran`); false
// when it cannot be read or decoded.
bool LoadNotebookStruct(CQBBase& base, UINT item, quillbox::orbis::Notebook& notebook, CTran* tran = nullptr);

}  // namespace qbsync
