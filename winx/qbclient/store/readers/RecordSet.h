#pragma once
// The collections the readers fill with records they allocate: a vector in
// row order, and a set ordered by the records' uid that keeps the first
// record of each uid (a later one of the same uid is freed at once).

#include "platform/Types.h"

#include <memory>
#include <set>
#include <vector>

template <class Record>
struct RecordUidLess {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b) const { return a->uid < b->uid; }
    bool operator()(const std::unique_ptr<Record>& a, UINT uid) const { return a->uid < uid; }
    bool operator()(UINT uid, const std::unique_ptr<Record>& b) const { return uid < b->uid; }
};

template <class Record>
using RecordSet = std::set<std::unique_ptr<Record>, RecordUidLess<Record>>;

template <class Record>
using RecordList = std::vector<std::unique_ptr<Record>>;

// Adds the record unless the set holds one of its uid.
template <class Record>
void InsertRecord(RecordSet<Record>& records, std::unique_ptr<Record> record)
{
    if (records.find(record->uid) == records.end())
        records.insert(std::move(record));
}

template <class Record>
void InsertRecord(RecordList<Record>& records, std::unique_ptr<Record> record)
{
    records.push_back(std::move(record));
}
