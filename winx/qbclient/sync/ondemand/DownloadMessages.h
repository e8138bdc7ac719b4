#pragma once
// The message boxes of the blocking on-demand downloads, shown on the
// user-interface thread through the dialog service, and the questions they
// share.

#include "platform/String.h"
#include "platform/Types.h"

class CQBBase;

namespace qbsync {

// The computer has a connection (the platform's connected state).
bool IsOnline();

// The note's name cut to 40 characters (37 and "..." when longer).
CString ShortNoteName(CQBBase& base, UINT note);

// "NotesDownloadNoInternet", whose text is
// "Sorry, we couldn't download notes. Check your internet connection and try again."
void ShowNotesDownloadNoInternet();
// "NoteDownloadFailure" ("Unable to download note"): "There was a problem
// downloading note "<Note/>". See Activity Log for more details.", with
// `Note` the ShortNoteName.
void ShowNoteDownloadFailure(CQBBase* base, UINT note);
// "NotesDownloadFailure" ("Unable to download notes"), whose text is
// "There was a problem downloading notes. See Activity Log for more details."
void ShowNotesDownloadFailure();

}  // namespace qbsync
