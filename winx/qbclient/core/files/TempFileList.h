#pragma once
// Temporary files of the program: names made in the private temporary
// folder, and the files deleted again when their list goes.

#include "platform/String.h"

#include <mutex>
#include <vector>

class CTempFileList {
public:
    // `namePrefix` starts the name of every file the list makes.
    explicit CTempFileList(const CString& namePrefix = CString());
    // Deletes every registered file without the keep flag that still exists
    // as a file (not a folder); failures are ignored.
    ~CTempFileList();
    CTempFileList(const CTempFileList&) = delete;
    CTempFileList& operator=(const CTempFileList&) = delete;

    // Makes a new file name: the temporary folder, `subFolder` (may be null
    // or empty; created when missing), the list's prefix, the tick count as
    // eight hexadecimal digits and `extension` ("%s%s%s%08x%s"). The file
    // is created empty there, exclusively and never through a link, which
    // reserves the name: a name already taken is formatted again with a new
    // count. The caller opens the file to write it (opening an existing
    // file). The path is registered with the keep flag. False, and `path`
    // empty, when the folder cannot be had or no file can be created.
    bool MakePath(CString& path, const char16_t* extension, const char16_t* subFolder, bool keep);

    // Registers a file to delete when the list goes (unless `keep`). An
    // earlier entry of the same path is not looked for.
    void Register(const CString& path, bool keep);

    const CString& GetNamePrefix() const { return m_namePrefix; }
    // The registered paths, in registration order.
    std::vector<CString> GetPaths() const;

private:
    struct Entry {
        CString path;
        bool keep;
    };

    CString m_namePrefix;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};
