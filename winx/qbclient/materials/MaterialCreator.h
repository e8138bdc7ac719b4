#pragma once
// CMaterialCreator: the way the user's own files (picked in the library's
// file dialog or dropped on its list) enter the material library.
//
// A process-wide singleton without state of its own; user-interface thread
// only. The files it keeps are stored later, on the material database
// thread.

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"

#include <vector>

namespace MaterialLibrary {

class CMaterialCreator : public CSingletonT<CMaterialCreator> {
public:
    // The kind of insert task of files the user added.
    static constexpr int kAddedFilesTaskKind = 3;

    CMaterialCreator();
    virtual ~CMaterialCreator() = default;
    CMaterialCreator(const CMaterialCreator&) = delete;
    CMaterialCreator& operator=(const CMaterialCreator&) = delete;

    // Keeps, in input order, each regular file (links followed) of a type
    // the library accepts and of at most the account's maximum material
    // size (a size that cannot be read counts as 0); a supported file that
    // is too large gets an error log line, and the first of a call the size
    // notice. Other files are skipped silently. True when the kept files
    // were queued for storing; false when none was kept, there is no note
    // database, or the queue refused them.
    bool AddFiles(const std::vector<CString>& paths);
};

}  // namespace MaterialLibrary
