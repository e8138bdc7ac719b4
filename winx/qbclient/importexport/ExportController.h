#pragma once
// CExportController: stores notes of a note database as QBEX files.
//
// A target path that names an existing file is first made unique
// ("<name> [n]<extension>", n from 2). Split by size, the notes go into
// several files: a new file is begun when the estimated size (the sizes of
// the notes' resources times 1.37, for their Base64 text, plus the lengths
// of their contents) would pass the size limit; every file holds at least
// one note and gets a unique name of its own. Each file is written under a
// temporary name and takes its name only when it is complete, so a failed
// export leaves no half-written file behind.
//
// The process-wide singleton is created on first use.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;

class CExportController {
public:
    // The size limit of one file when splitting, in bytes.
    static constexpr ULONGLONG kDefaultSizeLimit = 100ULL * 1024 * 1024;

    static CExportController& Instance();

    // True when every note was written; `written` receives the paths of the
    // files made.
    bool ExportNotes(CQBBase& base, const std::vector<UINT>& notes, const CString& path, bool includeTags,
                     bool splitBySize, bool includeCoEditingContent, std::vector<CString>* written = nullptr);

    void SetSizeLimit(ULONGLONG limit) { m_sizeLimit = limit; }
    ULONGLONG GetSizeLimit() const { return m_sizeLimit; }

private:
    // The notes cut into groups that stay within the size limit.
    std::vector<std::vector<UINT>> SplitBySize(CQBBase& base, const std::vector<UINT>& notes) const;
    bool ExportFile(CQBBase& base, const std::vector<UINT>& notes, CString path, DWORD flags,
                    std::vector<CString>* written);

    ULONGLONG m_sizeLimit = kDefaultSizeLimit;
};
