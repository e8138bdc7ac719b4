#pragma once
// The eight commands of the scripting tool and the command table.

#include "qbscript/QBScriptCmd.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CQBBase;
class CQBScript;

// Parses argument 1 as a command name (any case) and the rest as its
// options; null after printing why (or the usage asked for).
std::unique_ptr<CQBScriptCmd> CreateScriptCommand(ScriptArguments& arguments, IQBScriptError* errors);

// A command that works through CQBScript on the opened database: the common
// frame (open, build CQBScript, run, report, close).
class CQBScriptDatabaseCmd : public CQBScriptCmd {
public:
    using CQBScriptCmd::CQBScriptCmd;

protected:
    // Opens the database (creating it with `create`) and runs `operation`.
    bool RunOnDatabase(bool create, const std::function<bool(CQBScript&)>& operation);
};

class CQBScriptSearchCmd : public CQBScriptDatabaseCmd {
public:
    using CQBScriptDatabaseCmd::CQBScriptDatabaseCmd;

protected:
    const char16_t* OwnOptionLetters() const override { return u"qs"; }
    bool SetOption(char16_t letter, const CString& value) override;
    // The query from standard input when none was given, checked.
    bool EnsureQuery();

    int m_scope = 0;  // 0 personal, 1 business
    CString m_query;
};

class CQBScriptCreateNotebook final : public CQBScriptDatabaseCmd {
public:
    using CQBScriptDatabaseCmd::CQBScriptDatabaseCmd;
    bool Execute() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"nt"; }
    bool SetOption(char16_t letter, const CString& value) override;
    void PrintUsage() const override;

private:
    CString m_name;
    int m_type = 2;
};

class CQBScriptListNotebooks final : public CQBScriptDatabaseCmd {
public:
    using CQBScriptDatabaseCmd::CQBScriptDatabaseCmd;
    bool Execute() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"t"; }
    bool SetOption(char16_t letter, const CString& value) override;
    void PrintUsage() const override;

private:
    int m_typeFilter = 0;
};

class CQBScriptImportNotes final : public CQBScriptDatabaseCmd {
public:
    using CQBScriptDatabaseCmd::CQBScriptDatabaseCmd;
    bool Execute() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"snb"; }
    bool SetOption(char16_t letter, const CString& value) override;
    void PrintUsage() const override;

private:
    CString m_source;
    CString m_notebook;
    int m_type = 2;
};

class CQBScriptExportNotes final : public CQBScriptSearchCmd {
public:
    using CQBScriptSearchCmd::CQBScriptSearchCmd;
    bool Execute() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"qsf"; }
    bool SetOption(char16_t letter, const CString& value) override;
    void PrintUsage() const override;

private:
    CString m_outputFile;
};

class CQBScriptPrintNotes final : public CQBScriptSearchCmd {
public:
    using CQBScriptSearchCmd::CQBScriptSearchCmd;
    bool Execute() override;

protected:
    void PrintUsage() const override;
};

class CQBScriptShowNotes final : public CQBScriptSearchCmd {
public:
    using CQBScriptSearchCmd::CQBScriptSearchCmd;
    bool Execute() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"q"; }
    void PrintUsage() const override;
};

class CQBScriptCreateNote final : public CQBScriptDatabaseCmd {
public:
    explicit CQBScriptCreateNote(IQBScriptError* errors);
    bool Execute() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"snbitac"; }
    bool SetOption(char16_t letter, const CString& value) override;
    void PrintUsage() const override;

private:
    CString m_source;
    CString m_notebook;
    int m_type = 2;
    CString m_title;
    std::vector<CString> m_tags;
    std::vector<CString> m_attachments;
    double m_date = 0;
};

class CQBScriptSyncDatabase final : public CQBScriptDatabaseCmd {
public:
    using CQBScriptDatabaseCmd::CQBScriptDatabaseCmd;
    bool Execute() override;
    // Ctrl+C asks the running sync to stop; the process goes on.
    bool OnConsoleCtrl() override;

protected:
    const char16_t* OwnOptionLetters() const override { return u"sl"; }
    bool SetOption(char16_t letter, const CString& value) override;
    void PrintUsage() const override;

private:
    CString m_serviceHost;
    CString m_logFile;
    std::atomic<bool> m_cancel{false};
};

// The check of an import source: an http(s) address as it is, a "file://"
// address turned into a path, and a path that must name an existing file.
bool ValidateImportSource(const CQBScriptCmd& command, const CString& value, CString& out);
