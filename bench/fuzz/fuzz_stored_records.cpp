// Fuzz target of the decoding of records the note database keeps in the
// service's encoding and in fixed layouts: the sync-state record and the
// user, notebook and account-limit blobs.
//
// The first input byte picks the record, the rest is the stored bytes.
// Decoding fails by returning false; a crash, a sanitizer report or an
// allocation beyond the fuzzer's limit is a finding.

#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/api/values/StoredUser.h"
#include "qbclient/api/values/SyncState.h"

#include "qbclient/core/buffers/Buffer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CBuffer stored;
    if (!stored.SetBytes(data + 1, static_cast<UINT>(size - 1)))
        return 0;
    switch (data[0] % 4) {
    case 0: {
        quillbox::orbis::SyncState state;
        qbsync::DecodeSyncStateRecord(stored.GetData(), stored.GetSize(), state);
        break;
    }
    case 1: {
        quillbox::orbis::User user;
        qbsync::DeserializeUser(stored, user);
        break;
    }
    case 2: {
        quillbox::orbis::Notebook notebook;
        qbsync::DeserializeNotebook(notebook, stored);
        break;
    }
    default: {
        quillbox::orbis::AccountLimits limits;
        qbsync::DeserializeAccountLimits(limits, stored);
        break;
    }
    }
    return 0;
}
