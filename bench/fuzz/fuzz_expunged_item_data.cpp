// Fuzz target of the walk over the data records the note database keeps
// with an expunged item (the business notebook GUID or shared notebook id
// the upload reads back). The input is the stored blob; finding no record
// is the normal answer to bad bytes; a crash, a sanitizer report or a walk
// that does not end is a finding.

#include "qbclient/sync/upload/SyncSendChanges.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qbsync::ExpungedItemRecord record;
    qbsync::ParseExpungedItemData(data, size, record);
    return 0;
}
