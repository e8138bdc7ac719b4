#pragma once
// CDeletedNoteInfoController: the GUIDs of notes deleted for good while the
// program runs, written as a small XML file beside the note database (the
// database path with ".deletednoteinfo" appended). Nothing reads the file
// back; the list starts empty at every start, so the first save of a run
// without deletions removes a file an earlier run left.
//
// A process-wide singleton; its operations hold its lock, so worker
// threads may add and save while the user-interface thread sets the path or
// flushes.

#include "platform/String.h"
#include "platform/Sync.h"

#include <vector>

class CDeletedNoteInfoController {
public:
    CDeletedNoteInfoController() = default;
    // Saves once more.
    ~CDeletedNoteInfoController();
    CDeletedNoteInfoController(const CDeletedNoteInfoController&) = delete;
    CDeletedNoteInfoController& operator=(const CDeletedNoteInfoController&) = delete;

    // The file becomes the path followed by ".deletednoteinfo".
    void SetDatabasePath(const CString& databasePath);
    // Appends a GUID text (36 lower-case characters, no braces); with
    // `saveNow` the file is written at once. Returns true.
    bool Add(const CString& entry, bool saveNow);
    // Writes every entry of the run, or deletes the file when there is
    // none; false when the file could not be written (the list is kept).
    bool Save();
    bool Flush() { return Save(); }

    const CString& GetFilePath() const { return m_filePath; }

private:
    static constexpr const char16_t* kSuffix = u".deletednoteinfo";

    std::vector<CString> m_entries;
    CString m_filePath;
    CCriticalSection m_lock;
};
