// The one-time repair of notes that were marked unsyncable after an upload
// failure not caused by their own data: their marks are cleared and their
// content and attachment data are marked as changed, so that the next run
// uploads them again.

#include "qbclient/sync/controller/SyncController.h"

#include "qbclient/api/values/SyncUtilities.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/store/bulk/UidSelectors.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

namespace {

constexpr UINT kRepairDoneFlag = 0x2000;
constexpr UINT kUnsyncableMarks = 7;
constexpr UINT kResourceListFlags = 0x50;
constexpr UINT kNameLimit = 40;

ILogger& Logger() { return qb::ProcessLogger(); }

}  // namespace

bool CSyncController::SetItemAttrCsn(UINT uid, UINT aid, UINT csn)
{
    CQBBase* base = Database();
    return base && base->SetAttrsCsn({uid}, aid, csn);
}

bool CSyncController::RepairUnsyncableNotes()
{
    CQBBase* base = Database();
    if (!base)
        return false;
    if ((base->GetBaseLocalFlags() & kRepairDoneFlag) != 0 || (base->GetState() & BASE_STATE_CREATED) != 0)
        return true;

    CSharedLockGuard hold(&base->GetLock());
    CTran tran(base);
    std::vector<UINT> notes;
    CNoteUidSelector(base).GetNotesWithSyncErrorInfo(notes);
    for (const UINT uid : notes) {
        const CString errorName = base->GetTextInTran(tran, uid, base->Aid(AttrDict::SYNC_ERRORINFO), 1);
        if (!qbsync::IsNonDataErrorName(errorName))
            continue;  // the note's own data was refused: it keeps its marks
        CItem* note = tran.GetItem(uid);
        if (!note)
            continue;
        // A listed note without marks has nothing to repair; it is passed
        // over so that the repair completes.
        if (!base->ModifyItemFlags(note, base->Aid(AttrDict::LOCAL_FLAGS), kUnsyncableMarks, 0))
            continue;
        const CString name = TruncateWithEllipsis(base->GetItemAttrText(tran, uid, true), kNameLimit);
        Logger().Info(u"[Sync] Reset unsyncable state for note \"%s\"", name);
        const UINT csn = base->GetMaxAttrCsn();
        if (!SetItemAttrCsn(uid, base->Aid(AttrDict::CONTENT), csn)) {
            Logger().Error(u"Can't set note content CSN for note \"%s\" (csn = %u)", name, csn);
            return false;  // the transaction is dropped uncommitted
        }
        std::vector<UINT> resources;
        base->GetLinksInTran(tran, uid, base->Aid(AttrDict::RESOURCE), kResourceListFlags, resources);
        for (const UINT resource : resources) {
            if (!SetItemAttrCsn(resource, base->Aid(AttrDict::RESOURCE_DATA), csn)) {
                Logger().Error(u"Can't set resource data CSN for note \"%s\" (resource uid = %u, csn = %u)", name,
                               resource, csn);
                return false;
            }
        }
    }
    base->ModifyBaseLocalFlagsInTran(tran, 0, kRepairDoneFlag);
    hold.Unlock();
    if (!tran.Commit(7)) {
        Logger().Error(u"Can't commit fix for unsyncable notes, error: %s", CBaseLastError::GetErrorText());
        return false;
    }
    return true;
}
