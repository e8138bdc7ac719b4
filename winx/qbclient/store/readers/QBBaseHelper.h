#pragma once
// CQBBaseHelper: the content-class tests of notes that decide which editor
// opens a note and how it is saved, merged and synced: is a note a
// real-time-editor note, is it a rich (super) note of the rich editor.
// The uid forms read CONTENT_CLASS and SOURCE afresh from the open note
// database (false when it is closed); the item forms read a note loaded in
// a transaction. Values are compared case-sensitively.
//
// A small value wrapper around the note database; any thread.

#include "platform/Types.h"

#include <vector>

class CItem;
class CQBBase;

class CQBBaseHelper {
public:
    explicit CQBBaseHelper(CQBBase* base) : m_base(base) {}

    // CONTENT_CLASS equals "halvora.marlin.rte".
    bool IsRteNote(UINT note) const;
    bool HasRteNote(const std::vector<UINT>& notes) const;
    bool IsRteNoteItem(const CItem* note) const;
    // SOURCE starts with "halvora.superNote" or "halvora.marlin", or
    // CONTENT_CLASS starts with "halvora.marlin" or "halvora.marker".
    bool IsSuperNote(UINT note) const;
    bool IsSuperNoteItem(const CItem* note) const;
    // No content class at all, or a rich note.
    bool IsClassicOrSuperNote(UINT note) const;

private:
    bool IsReadable(UINT note) const;

    CQBBase* m_base;
};
