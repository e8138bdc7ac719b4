#include "qbclient/markup/notes/FormerServiceLevelStamp.h"

#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/QBBaseHelper.h"

#include <algorithm>

bool CFormerServiceLevelStamp::IsOwnActiveNote(CTran& tran, CItem& note)
{
    if (m_database.IsBusinessNoteInTran(tran, note.GetUid()))
        return true;
    return m_database.ItemIsActiveNote(&note) && !m_database.IsNoteInOthersGroupspaceInTran(tran, note);
}

UINT CFormerServiceLevelStamp::AccountLevel(CTran& tran)
{
    if (m_force)
        return kForcedLevel;
    return m_database.GetUIntInTran(tran, m_database.GetBaseItemUid(), m_database.Aid(AttrDict::USER_SERVICELEVEL));
}

void CFormerServiceLevelStamp::StampNote(CTran& tran, CItem& note)
{
    if (!m_database.IsOpen() || !CQBBaseHelper(&m_database).IsSuperNoteItem(&note))
        return;
    const UINT level = IsOwnActiveNote(tran, note) ? AccountLevel(tran) : kOtherLevel;
    note.SetUIntAttr(m_database.Aid(AttrDict::NOTE_FORMERSERVICELEVEL), level);
}

void CFormerServiceLevelStamp::StampMergedNote(UINT note, const std::vector<UINT>& sources)
{
    if (!m_database.IsOpen() || !CQBBaseHelper(&m_database).IsSuperNote(note))
        return;
    const UINT aid = m_database.Aid(AttrDict::NOTE_FORMERSERVICELEVEL);
    UINT level = 0;
    for (UINT source : sources) {
        const UINT sourceLevel = m_database.GetUInt(source, aid);
        level = std::max(level, sourceLevel == 0 ? kForcedLevel : sourceLevel);
    }
    {
        CSharedLockGuard hold(m_database.GetLock());
        CTran tran(&m_database);
        CItem* item = tran.GetItem(note);
        if (item && IsOwnActiveNote(tran, *item))
            level = std::max(level, AccountLevel(tran));
    }
    (void)m_database.SetUInt(note, aid, level);
}
