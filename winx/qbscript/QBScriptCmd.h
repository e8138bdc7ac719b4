#pragma once
// CQBScriptCmd: one command of the scripting tool. A command is made by its
// factory from the argument list (its options parsed in order, the last
// value of an option winning), executed once and destroyed before the
// process ends; its destructor releases the per-database mutex last.
//
// Option syntax, shared by every command: "/x" or "-x" with an exact-case
// letter; the value is the rest of the same argument (leading blanks
// skipped) or, when nothing follows the letter, the next argument whatever
// it begins with. "/?" prints the command's usage and fails the parse.

#include "qbscript/QBScriptError.h"
#include "qbscript/ScriptArguments.h"

#include "platform/Ipc.h"
#include "platform/String.h"

#include <initializer_list>

class CQBScriptCmd {
public:
    explicit CQBScriptCmd(IQBScriptError* errors) : m_errors(errors) {}
    virtual ~CQBScriptCmd();
    CQBScriptCmd(const CQBScriptCmd&) = delete;
    CQBScriptCmd& operator=(const CQBScriptCmd&) = delete;

    // True when the command succeeded.
    virtual bool Execute() = 0;
    // A console control event (Ctrl+C) during the run: true when the command
    // handled it and the process goes on. May run on another thread.
    virtual bool OnConsoleCtrl() { return false; }

    void ReportError(const char16_t* text) const;
    template <class... Args>
    void ReportErrorF(const char16_t* format, const Args&... args) const
    {
        if (m_errors)
            m_errors->Printf(format, args...);
    }
    void InvalidParameter(const CString& value) const;
    void UnexpectedParameter(const CString& argument) const;
    void UnknownOptions(const CString& argument) const;

    // Reads the remaining arguments as this command's options.
    bool ParseOptions(ScriptArguments& arguments);

    IQBScriptError* Errors() const { return m_errors; }
    const CString& UserName() const { return m_userName; }
    const CString& Password() const { return m_password; }
    CString& DatabaseFileName() { return m_databaseFileName; }
    CString& UserNameField() { return m_userName; }
    winx::CNamedMutex& DatabaseMutex() { return m_databaseMutex; }

protected:
    // The letters of the command's own options (besides /u, /p and /d).
    virtual const char16_t* OwnOptionLetters() const = 0;
    bool KnowsOption(char16_t letter) const;
    // Stores a known option's value; false when its check refused it (the
    // message is printed). The base stores /u, /p and /d as they are.
    virtual bool SetOption(char16_t letter, const CString& value);
    virtual void PrintUsage() const = 0;

    // Writes the lines, each with a line break, then the common options block.
    static void PrintCommandUsage(std::initializer_list<const char*> lines);

private:
    IQBScriptError* m_errors;
    CString m_userName;
    CString m_password;
    CString m_databaseFileName;
    winx::CNamedMutex m_databaseMutex;
};

// The general usage text, on standard output.
void PrintGeneralUsage();
// "ZIVovedu <version>, built on <date time>" and the copyright line.
void PrintScriptBanner();
// What syncDatabase tells the service it is.
CString BuildScriptUserAgent();

// One line of standard input, without line breaks and surrounding blanks;
// false when it is empty or input ended. Nothing is printed first.
bool ReadStdinLine(CString& out);
// Standard input to its end, as text (line breaks kept).
CString ReadStdinText();

// Writes UTF-8 text to standard output as it stands.
void WriteStdout(const CString& text);
