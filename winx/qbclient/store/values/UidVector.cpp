#include "qbclient/store/values/UidVector.h"

#include <algorithm>
#include <cstring>

bool CUidVector::Insert(UINT uid)
{
    if (m_uids.empty() || m_uids.back() < uid) {
        m_uids.push_back(uid);
        return true;
    }
    const auto position = std::lower_bound(m_uids.begin(), m_uids.end(), uid);
    if (*position == uid) {
        return false;
    }
    m_uids.insert(position, uid);
    return true;
}

bool CUidVector::InsertAll(const std::vector<UINT>& uids)
{
    bool added = false;
    for (const UINT uid : uids) {
        added |= Insert(uid);
    }
    return added;
}

bool CUidVector::Assign(const std::vector<UINT>& uids)
{
    m_uids.clear();
    m_uids.reserve(uids.size());
    return InsertAll(uids);
}

void CUidVector::SetSingle(UINT uid)
{
    m_uids.assign(1, uid);
}

bool CUidVector::Remove(UINT uid)
{
    const auto position = Find(uid);
    if (position == m_uids.end()) {
        return false;
    }
    m_uids.erase(position);
    return true;
}

CUidVector::const_iterator CUidVector::Find(UINT uid) const
{
    if (m_uids.empty() || uid > m_uids.back()) {
        return m_uids.end();
    }
    const auto position = std::lower_bound(m_uids.begin(), m_uids.end(), uid);
    return *position == uid ? position : m_uids.end();
}

// Both are merges of two sorted vectors that compact this one in place:
// linear in the two sizes, whatever their proportion.
void CUidVector::Intersect(const CUidVector& other)
{
    auto kept = m_uids.begin();
    auto theirs = other.m_uids.begin();
    for (auto mine = m_uids.begin(); mine != m_uids.end() && theirs != other.m_uids.end();) {
        if (*mine < *theirs) {
            ++mine;
        } else if (*theirs < *mine) {
            ++theirs;
        } else {
            *kept++ = *mine++;
            ++theirs;
        }
    }
    m_uids.erase(kept, m_uids.end());
}

bool CUidVector::Subtract(const CUidVector& other)
{
    const size_t before = m_uids.size();
    auto kept = m_uids.begin();
    auto theirs = other.m_uids.begin();
    for (auto mine = m_uids.begin(); mine != m_uids.end(); ++mine) {
        while (theirs != other.m_uids.end() && *theirs < *mine)
            ++theirs;
        if (theirs == other.m_uids.end() || *theirs != *mine)
            *kept++ = *mine;
    }
    m_uids.erase(kept, m_uids.end());
    return m_uids.size() != before;
}

bool CUidVector::SubtractList(const std::vector<UINT>& uids)
{
    if (m_uids.size() < uids.size()) {
        CUidVector other;
        other.Assign(uids);
        return Subtract(other);
    }
    bool removed = false;
    for (const UINT uid : uids) {
        removed |= Remove(uid);
    }
    return removed;
}

bool CUidVector::EqualsList(const std::vector<UINT>& uids) const
{
    return uids.size() == m_uids.size() &&
           std::all_of(uids.begin(), uids.end(), [this](UINT uid) { return Contains(uid); });
}

bool CUidVector::IsSortedUnique() const
{
    return std::adjacent_find(m_uids.begin(), m_uids.end(), std::greater_equal<UINT>()) == m_uids.end();
}

char16_t SkipBlanks(const char16_t*& text)
{
    while (*text == u' ' || *text == u'\t') {
        ++text;
    }
    return *text;
}

bool UidSetBlobContains(const void* blob, size_t bytes, UINT uid)
{
    if (!blob) {
        return false;
    }
    const auto* data = static_cast<const BYTE*>(blob);
    size_t low = 0;
    size_t high = bytes / sizeof(UINT);
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        UINT value;
        std::memcpy(&value, data + middle * sizeof(UINT), sizeof(UINT));
        if (value == uid) {
            return true;
        }
        if (value < uid) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return false;
}
