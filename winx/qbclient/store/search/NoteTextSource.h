#pragma once
// INoteTextSource: where the type-ahead index gets the plain text of a note's
// QBML content (the note-text builder fills it; the term extraction of the
// content path reads it).

#include "platform/String.h"

class CItem;

class INoteTextSource {
public:
    // Appends the plain text of the note's content to `text`; with
    // `withMarkers` the marker words of encrypted blocks and to-do boxes
    // follow it. False when the content cannot be read.
    virtual bool GetNoteText(CItem& note, CString& text, bool withMarkers) = 0;

protected:
    ~INoteTextSource() = default;
};
