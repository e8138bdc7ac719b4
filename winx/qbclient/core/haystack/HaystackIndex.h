#pragma once
// The needle format of haystack files and the in-memory index of one store.
//
// A haystack file is a plain sequence of needles without a file header. A
// needle is a 28-byte header, then the data, then zero bytes that pad the
// data (not the header) to a multiple of 8. All integers are little-endian:
//
//   offset 0  magic    the store's four bytes; every needle carries them
//          4  key      unsigned 32-bit
//          8  sub-key  unsigned 32-bit
//         12  crc      ComputeCrc32 of the data (Crc32.h)
//         16  size     data length in bytes, unpadded
//         20  flags    the caller's word, stored and returned unchanged
//         24  deleted  0 while live; 1 once removed (bit 0 counts)
//         28  data, padding

#include "platform/Types.h"

#include <map>
#include <utility>

inline constexpr UINT kNeedleHeaderSize = 28;
inline constexpr UINT kNeedleDeletedOffset = 24;

struct NeedleHeader {
    DWORD magic = 0;
    UINT key = 0;
    UINT subKey = 0;
    DWORD crc = 0;
    UINT size = 0;
    DWORD flags = 0;
    DWORD deleted = 0;

    bool IsDeleted() const { return (deleted & 1) != 0; }

    void Encode(BYTE* bytes) const;
    static NeedleHeader Decode(const BYTE* bytes);
};

// Zero bytes that follow `size` bytes of data.
constexpr UINT NeedlePadding(UINT size)
{
    return (8 - size % 8) % 8;
}

// Bytes the whole needle takes in the file.
constexpr ULONGLONG NeedleLength(UINT size)
{
    return ULONGLONG(kNeedleHeaderSize) + size + NeedlePadding(size);
}

// Where a live needle lies and what it holds.
struct HaystackIndexEntry {
    UINT key = 0;
    UINT subKey = 0;
    DWORD crc = 0;
    UINT size = 0;
    DWORD flags = 0;
    ULONGLONG offset = 0;  // of the needle's header
};

// The live needles of a store by key, at most one per (key, sub-key), with
// the counts of dead needles that compaction would drop. Entries of one key
// stay in the order in which they were indexed. Not locked: its store guards
// it.
class CHaystackIndex {
public:
    using Entries = std::multimap<UINT, HaystackIndexEntry>;
    using Range = std::pair<Entries::const_iterator, Entries::const_iterator>;

    enum class IndexResult {
        Added,       // a new (key, sub-key)
        Superseded,  // replaced the entry of an older copy
        Deleted,     // a needle marked deleted: counted, and any older copy dropped
        WrongMagic,  // not a needle of this store: nothing changed
    };

    explicit CHaystackIndex(DWORD magic) : m_magic(magic) {}

    // Takes a needle found (at load) or written at `offset` into account.
    IndexResult Index(const NeedleHeader& header, ULONGLONG offset);

    const HaystackIndexEntry* Find(UINT key, UINT subKey) const;
    Range EntriesOf(UINT key) const { return m_entries.equal_range(key); }
    const Entries& GetEntries() const { return m_entries; }

    // Drops the entry of a needle that was marked deleted in the file and
    // counts it as deleted. False when there is no such entry.
    bool Remove(UINT key, UINT subKey);

    DWORD GetMagic() const { return m_magic; }
    bool IsEmpty() const { return m_entries.empty(); }
    size_t GetCount() const { return m_entries.size(); }
    // The largest key; 0 for an empty index.
    UINT GetLargestKey() const { return m_entries.empty() ? 0 : m_entries.rbegin()->first; }

    DWORD GetDeletedCount() const { return m_deletedCount; }
    ULONGLONG GetDeletedBytes() const { return m_deletedBytes; }
    DWORD GetSupersededCount() const { return m_supersededCount; }
    ULONGLONG GetSupersededBytes() const { return m_supersededBytes; }
    // Data bytes of needles that are still in the file but no longer live.
    ULONGLONG GetDeadBytes() const { return m_deletedBytes + m_supersededBytes; }

private:
    Entries::iterator FindMutable(UINT key, UINT subKey);

    DWORD m_magic;
    Entries m_entries;
    DWORD m_deletedCount = 0;
    ULONGLONG m_deletedBytes = 0;
    DWORD m_supersededCount = 0;
    ULONGLONG m_supersededBytes = 0;
};
