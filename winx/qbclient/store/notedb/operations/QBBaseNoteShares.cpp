// Per-note shares of the signed-in user: whether one lets the user change
// the note.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include <sqlite3.h>

namespace {

constexpr const char16_t* kModifyShareQuery =
    u"SELECT 1 FROM notesharednote_attr s JOIN identity_attr i ON i.uid = s.recipient_identity_uid "
    u"WHERE s.note_uid = ? AND s.privilege IN (2, 3) AND i.user_id = ? LIMIT 1";

}  // namespace

bool CQBBase::HasModifyNoteShare(UINT note)
{
    const UINT me = GetUInt(GetBaseItemUid(), Aid(AttrDict::SYNC_USERID));
    if (note == 0 || me == 0)
        return false;
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, kModifyShareQuery);
    if (sqlite3_bind_int64(statement, 1, note) != SQLITE_OK || sqlite3_bind_int64(statement, 2, me) != SQLITE_OK)
        return false;
    return statement.StepRow();
}
