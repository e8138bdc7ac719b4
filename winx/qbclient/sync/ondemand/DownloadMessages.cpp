#include "qbclient/sync/ondemand/DownloadMessages.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/controller/SyncErrorBoxes.h"

#include "platform/Network.h"

namespace qbsync {

namespace {

constexpr int kShortNameLength = 40;
const CString kOk = u"OK";

}  // namespace

bool IsOnline() { return InternetGetConnectedState(nullptr, 0) != FALSE; }

CString ShortNoteName(CQBBase& base, UINT note)
{
    CString name = base.GetItemNameString(note, false);
    if (name.GetLength() > kShortNameLength)
        name = name.Left(kShortNameLength - 3) + u"...";
    return name;
}

void ShowNotesDownloadNoInternet() { AskMessageBox(u"NotesDownloadNoInternet", {}, {kOk}, kOk); }

void ShowNoteDownloadFailure(CQBBase* base, UINT note)
{
    AskMessageBox(u"NoteDownloadFailure", {{u"Note", base ? ShortNoteName(*base, note) : CString()}}, {kOk}, kOk);
}

void ShowNotesDownloadFailure() { AskMessageBox(u"NotesDownloadFailure", {}, {kOk}, kOk); }

}  // namespace qbsync
