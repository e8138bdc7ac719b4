#pragma once
// SplitMessageAttachments: the notes and notebooks attached to chat
// messages as two alphabetical lists, each note or notebook once.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;

struct NoteAttachmentEntry {
    UINT attachment = 0;
    GUID guid = GUID_NULL;
    // The attachment's name, or its uid when the name is empty.
    CString title;
};

struct NotebookAttachmentEntry {
    UINT attachment = 0;
    GUID guid = GUID_NULL;
    CString name;
    // Notes of the local notebook the attachment stands for; 0 without one.
    UINT noteCount = 0;
};

// Both outputs are emptied first. Of two attachments of one GUID the later
// one is kept; the lists are sorted by the note database's name comparison.
void SplitMessageAttachments(CQBBase& base, const std::vector<UINT>& attachments,
                             std::vector<NoteAttachmentEntry>& notes, std::vector<NotebookAttachmentEntry>& notebooks);
