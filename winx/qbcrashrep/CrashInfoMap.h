#pragma once
// CCrashInfoMap: the developer information that the programs set while they
// run (the open database, the interface language, the long operation under
// way, the log file) and that every text report copies.
//
// Entries are ordered by their unsigned key; one entry per key. Key 10 names
// the program's log file, whose content the report copies.
//
// Threads: every operation takes the map's lock for its whole run; the same
// thread may enter it again.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdio>
#include <map>
#include <mutex>

class CCrashInfoMap {
public:
    // The key whose text is a file that the report copies.
    static constexpr DWORD kLogFileKey = 10;

    // Replaces the key's entry; an empty text removes it.
    void Set(DWORD key, const CString& text);
    void Remove(DWORD key);
    void Clear();
    std::map<DWORD, CString> Entries() const;
    void Assign(std::map<DWORD, CString> entries);

    // The developer-information section of the text report: nothing when
    // the map is empty; else the header and " %d %s" per entry (the key as
    // a signed number), with the log file of key 10 copied between
    // "--- Copied" and "--- End of" lines. A log that does not open as a
    // regular file is left out without a line. Flushes after every line.
    void Write(std::FILE* report) const;

private:
    mutable std::recursive_mutex m_lock;
    std::map<DWORD, CString> m_entries;
};
