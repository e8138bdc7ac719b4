#pragma once
// CFormerServiceLevelStamp: records on a super note (a note of the rich
// editor) the service level of the account under which its content was
// made, when such a note is created, saved, imported or merged.

#include "platform/Types.h"

#include <vector>

class CItem;
class CQBBase;
class CTran;

class CFormerServiceLevelStamp {
public:
    // With `force` the account's level counts as 30.
    CFormerServiceLevelStamp(CQBBase& database, bool force) : m_database(database), m_force(force) {}

    // A note created or saved in the caller's transaction: the account's
    // level for its own active notes, 10 for any other.
    void StampNote(CTran& tran, CItem& note);
    // The note merged from the sources, in a transaction of its own: the
    // largest of the sources' levels (30 for a source without one) and, for
    // the account's own active note, the account's level.
    void StampMergedNote(UINT note, const std::vector<UINT>& sources);

private:
    static constexpr UINT kForcedLevel = 30;
    static constexpr UINT kOtherLevel = 10;

    bool IsOwnActiveNote(CTran& tran, CItem& note);
    UINT AccountLevel(CTran& tran);

    CQBBase& m_database;
    bool m_force;
};
