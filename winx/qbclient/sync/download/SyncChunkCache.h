#pragma once
// The chunk list of the last paging, kept beside the note database until a
// pass has written it completely, so that a pass that fails after paging
// does not page again. The file (the database's path followed by the
// suffix) holds the service's sync state, then the chunks in list order,
// in the Thrift binary encoding, back to back, without header or count.
//
// It is written to a temporary file that then replaces the old one, so a
// failed write never leaves a cut cache; it is read through the bounded
// protocol, so a damaged file cannot make the reader allocate what its
// bytes do not hold.

#include "qbclient/api/orbis/Types_types.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;

namespace qbsync {

using CSyncChunkList = std::vector<quillbox::orbis::SyncChunk>;

class CSyncChunkCache {
public:
    // Files below this size are not parsed.
    static constexpr ULONGLONG kMinimumFileSize = 256;

    // `suffix`: ".changes" for the account, ".business.changes" for the
    // business.
    CSyncChunkCache(CQBBase* base, const char16_t* suffix) : m_pBase(base), m_suffix(suffix) {}

    CString GetFilePath() const;
    // Reads the state and appends the cached chunks; true when at least one
    // chunk was loaded. A damaged file gives an empty list, a zero state and
    // false, and stays on disk until the next Save replaces it.
    bool Load(quillbox::orbis::SyncState& state, CSyncChunkList& chunks) const;
    // Replaces the file with the state and every chunk; true when written.
    bool Save(const quillbox::orbis::SyncState& state, const CSyncChunkList& chunks) const;
    bool Delete() const;

private:
    CQBBase* m_pBase;
    CString m_suffix;
};

}  // namespace qbsync
