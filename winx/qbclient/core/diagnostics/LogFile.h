#pragma once
// CLogFile: the text sink of the program's logger. One appendable UTF-8 text
// file that several threads write whole lines to; while no file is open the
// lines go to the standard output stream.
//
// The file is written as a text-mode stream writes it: UTF-8 without a
// byte-order mark, every line feed as CR LF. Other processes may read and
// append to the same file meanwhile (their writers are serialised by the
// logger, not here).

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

class CLogFile {
public:
    CLogFile() = default;
    virtual ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Whether a file of this sink is open.
    virtual bool IsOpen();
    virtual bool IsEmpty();
    // The stream's position: right after Open, the size the file had.
    virtual long GetLength();
    // A null or empty path selects the default path.
    virtual void SetPath(const char16_t* path);
    // The program's file name with the extension ".log" (relative to the
    // current folder); "LogFile.log" when the program's path is unknown.
    virtual void SetDefaultPath();
    virtual CString GetPath();
    // Opens the current path.
    virtual bool Open();
    // Closes what is open, takes the path (empty: the default) and opens it
    // for appending at its end. On failure the sink keeps writing to the
    // standard output stream.
    virtual bool Open(const char16_t* path);
    // Closes an owned file; the sink writes to the standard output stream
    // again. Closing twice is harmless.
    virtual void Close();
    // Writes the text and a line feed, and flushes.
    virtual void Write(const char16_t* text);
    // Formats (wide printf) and writes the result as one line.
    virtual void WriteV(const char16_t* format, va_list args);
    virtual void WriteF(const char16_t* format, ...);

private:
    CString m_path;
    std::FILE* m_stream = nullptr;  // null: the standard output stream
    bool m_owned = false;
    CCriticalSection m_lock;
};

// UTF-8 of a text with every line feed written as CR LF, as a text-mode
// stream writes it.
std::string ToTextModeUtf8(std::u16string_view text);

// Reads one line of 8-bit text from a stream: `out` is emptied, then chunks
// of at most 1024 bytes are appended until one ends with a line feed or the
// stream ends after a chunk (true). A read that yields nothing gives false,
// keeping what was appended.
bool ReadTextLine(std::FILE* stream, std::string& out);
// ReadTextLine, then one trailing line feed is dropped.
bool ReadTextLineTrimmed(std::FILE* stream, std::string& out);
