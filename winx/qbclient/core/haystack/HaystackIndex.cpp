#include "qbclient/core/haystack/HaystackIndex.h"

namespace {

void PutUint32(BYTE* bytes, DWORD value)
{
    bytes[0] = static_cast<BYTE>(value);
    bytes[1] = static_cast<BYTE>(value >> 8);
    bytes[2] = static_cast<BYTE>(value >> 16);
    bytes[3] = static_cast<BYTE>(value >> 24);
}

DWORD GetUint32(const BYTE* bytes)
{
    return DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
}

}  // namespace

void NeedleHeader::Encode(BYTE* bytes) const
{
    PutUint32(bytes + 0, magic);
    PutUint32(bytes + 4, key);
    PutUint32(bytes + 8, subKey);
    PutUint32(bytes + 12, crc);
    PutUint32(bytes + 16, size);
    PutUint32(bytes + 20, flags);
    PutUint32(bytes + 24, deleted);
}

NeedleHeader NeedleHeader::Decode(const BYTE* bytes)
{
    NeedleHeader header;
    header.magic = GetUint32(bytes + 0);
    header.key = GetUint32(bytes + 4);
    header.subKey = GetUint32(bytes + 8);
    header.crc = GetUint32(bytes + 12);
    header.size = GetUint32(bytes + 16);
    header.flags = GetUint32(bytes + 20);
    header.deleted = GetUint32(bytes + 24);
    return header;
}

CHaystackIndex::IndexResult CHaystackIndex::Index(const NeedleHeader& header, ULONGLONG offset)
{
    if (header.magic != m_magic)
        return IndexResult::WrongMagic;
    const auto existing = FindMutable(header.key, header.subKey);
    if (header.IsDeleted()) {
        // Needles lie in the order they were written, and only the live copy
        // is ever marked: an older copy still indexed was superseded by this
        // one, and would come back as live if it stayed.
        if (existing != m_entries.end()) {
            ++m_supersededCount;
            m_supersededBytes += existing->second.size;
            m_entries.erase(existing);
        }
        ++m_deletedCount;
        m_deletedBytes += header.size;
        return IndexResult::Deleted;
    }
    const HaystackIndexEntry entry{header.key, header.subKey, header.crc, header.size, header.flags, offset};
    if (existing != m_entries.end()) {
        ++m_supersededCount;
        m_supersededBytes += existing->second.size;
        existing->second = entry;
        return IndexResult::Superseded;
    }
    // A multimap inserts after the entries with an equal key.
    m_entries.emplace(header.key, entry);
    return IndexResult::Added;
}

const HaystackIndexEntry* CHaystackIndex::Find(UINT key, UINT subKey) const
{
    const auto [first, last] = m_entries.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second.subKey == subKey)
            return &it->second;
    }
    return nullptr;
}

CHaystackIndex::Entries::iterator CHaystackIndex::FindMutable(UINT key, UINT subKey)
{
    const auto [first, last] = m_entries.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second.subKey == subKey)
            return it;
    }
    return m_entries.end();
}

bool CHaystackIndex::Remove(UINT key, UINT subKey)
{
    const auto it = FindMutable(key, subKey);
    if (it == m_entries.end())
        return false;
    ++m_deletedCount;
    m_deletedBytes += it->second.size;
    m_entries.erase(it);
    return true;
}
