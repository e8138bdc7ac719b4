#pragma once
// quillbox::Log: the uninstall clean-up's own log, "CoralinkSetup.log" in
// the private temporary folder. Every line starts with the local time as
// "[MM/DD/YYYY HH:MM:SS] "; each run appends its block after an empty line.
//
// The file is written as UTF-8, opened for appending, never through a link
// and only when it is a regular file: a log that cannot be opened loses its
// lines and changes nothing else.
//
// Ownership: owns its file descriptor. Threads: one thread.

#include "platform/String.h"

namespace quillbox {

class Log {
public:
    Log() = default;
    ~Log() { Close(); }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Makes the file the log's file; the same path again changes nothing.
    // False for an empty path.
    bool Open(const CString& path);
    void Close();
    void WriteTimestamp();
    // The text (when given), a line break, and the write is done.
    void WriteLine(const char* text);
    void WriteBlankLine();

private:
    void Write(const std::string& bytes);

    CString m_path;
    int m_file = -1;
};

// printf-style: the time stamp and the formatted message as one line.
template <class... Args>
void LogFormat(Log& log, const char* format, const Args&... args)
{
    log.WriteTimestamp();
    log.WriteLine(winx::FormatNarrowArgs(format, args...).c_str());
}

}  // namespace quillbox
