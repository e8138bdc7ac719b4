#pragma once
// One open note database and the program-wide objects around it, for one
// qbtool command.

#include "QbTool.h"

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/File.h"

#include <iostream>
#include <string>

namespace qbtool {

// The program-wide objects and one open note database, for one command.
class CNoteDatabase {
public:
    CNoteDatabase() { InitProgramStatics(); }
    ~CNoteDatabase()
    {
        m_base.Close();
        TermProgramStatics();
    }
    CNoteDatabase(const CNoteDatabase&) = delete;
    CNoteDatabase& operator=(const CNoteDatabase&) = delete;

    bool Open(const std::string& path, bool create)
    {
        if (m_base.Open(winx::FromNativePath(path).GetString(), create ? QBBASE_OPEN_CREATE : 0))
            return true;
        std::cerr << "qbtool: cannot open " << path << ": " << LastError() << "\n";
        return false;
    }
    // An existing database that holds the note: 0, else the exit status
    // after saying why.
    int OpenWithNote(const std::string& path, UINT note)
    {
        if (!Open(path, false))
            return kInputError;
        return m_base.IsNote(note) ? 0 : Fail(1, "no note " + std::to_string(note));
    }
    CQBBase& Base() { return m_base; }

    static std::string LastError() { return CBaseLastError::GetErrorText().ToUtf8(); }

private:
    CQBBase m_base;
};

}  // namespace qbtool
