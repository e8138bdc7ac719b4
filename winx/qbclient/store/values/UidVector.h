#pragma once
// CUidVector: the sorted vector of unique item uids in which sets of items
// pass between the store, the note database, sync, search and the views.
// Membership is a binary search, set operations are merges, and its raw
// contents (4 bytes per uid, little-endian) are the uid-set blob that the
// SQL function UIDIN reads from a bound parameter.

#include "platform/Types.h"

#include <bit>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "uid-set blobs are little-endian 32-bit arrays, the vector's memory as it is");

class CUidVector {
public:
    using const_iterator = std::vector<UINT>::const_iterator;

    CUidVector() = default;

    // Inserts in order; false when the uid is already there.
    bool Insert(UINT uid);
    // Inserts each (any order, duplicates allowed); true when at least one was added.
    bool InsertAll(const std::vector<UINT>& uids);
    // Empties, then inserts each; true when at least one was added.
    bool Assign(const std::vector<UINT>& uids);
    // The vector becomes exactly that uid.
    void SetSingle(UINT uid);
    // False when the uid was not there.
    bool Remove(UINT uid);
    // The position of the uid, or end() when absent.
    const_iterator Find(UINT uid) const;
    bool Contains(UINT uid) const { return Find(uid) != end(); }

    // Keeps only the uids that `other` also holds.
    void Intersect(const CUidVector& other);
    // Removes the uids that `other` holds; true when any was removed.
    bool Subtract(const CUidVector& other);
    bool SubtractList(const std::vector<UINT>& uids);

    bool Equals(const CUidVector& other) const { return m_uids == other.m_uids; }
    // True when the list has as many entries as this vector and each of
    // them is in this vector (a list with repeats can pass).
    bool EqualsList(const std::vector<UINT>& uids) const;
    // True for fewer than 2 uids or when each uid is greater than the one before.
    bool IsSortedUnique() const;

    void Clear() { m_uids.clear(); }
    void Reserve(size_t count) { m_uids.reserve(count); }
    size_t GetCount() const { return m_uids.size(); }
    bool IsEmpty() const { return m_uids.empty(); }
    UINT operator[](size_t index) const { return m_uids[index]; }
    const_iterator begin() const { return m_uids.begin(); }
    const_iterator end() const { return m_uids.end(); }
    const std::vector<UINT>& GetUids() const { return m_uids; }

    // The uid-set blob: the uids' bytes as they lie in memory.
    const void* GetBlobData() const { return m_uids.data(); }
    size_t GetBlobSize() const { return m_uids.size() * sizeof(UINT); }

    bool operator==(const CUidVector& other) const { return Equals(other); }

private:
    std::vector<UINT> m_uids;
};

// Whether a uid-set blob (strictly ascending little-endian 32-bit uids;
// bytes past the last whole uid ignored, fewer than 4 bytes an empty set)
// holds the uid: a binary search in place.
bool UidSetBlobContains(const void* blob, size_t bytes, UINT uid);

// Advances `text` over spaces and tabs and returns the character it stops
// at (0 at the end).
char16_t SkipBlanks(const char16_t*& text);
