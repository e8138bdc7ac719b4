#pragma once
// CNoteUsage: the note_usage table, the date each note was last used on this
// device (never synchronised): its creation and check, batched updates,
// deletions and the reads of the idle-time content purge.

#include "platform/Types.h"

#include <map>
#include <vector>

class CQBBase;
class CUidVector;

class CNoteUsage {
public:
    explicit CNoteUsage(CQBBase* base) : m_base(base) {}

    // Makes sure the table exists with its schema; a table of another
    // schema is dropped with its rows and made again.
    bool Open();
    // Every entry (note uid to UTC day number) in one transaction: all or none.
    bool Update(const std::map<UINT, double>& dates);
    // The uids must be sorted (UIDIN searches them).
    bool DeleteNotes(const CUidVector& notes);
    // The entry of `from` becomes `to`'s as well (a copy of the note); true
    // when `from` had one.
    bool CopyNoteUsage(UINT from, UINT to);
    // Notes used strictly after the date, ascending.
    bool GetNotesNewerThan(double date, std::vector<UINT>& notes);
    // False (and `date` untouched) when the table is empty.
    bool GetOldestNoteDate(double& date);

private:
    CQBBase* m_base;
};
