#pragma once
// CXMLFileStream: an IXMLStream over a CFile. Text written to it is stored as
// UTF-8 without a byte order mark, converted through one buffer that the
// stream owns.

#include "qbclient/core/files/File.h"
#include "qbclient/core/xml/XMLStream.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <string>

class IXMLTextOutput;

class CXMLFileStream final : public IXMLStream {
public:
    CXMLFileStream() = default;
    ~CXMLFileStream() override;
    CXMLFileStream(const CXMLFileStream&) = delete;
    CXMLFileStream& operator=(const CXMLFileStream&) = delete;

    // Opens an existing regular file for reading (a folder, FIFO or device
    // is refused, so that a load never waits on one).
    bool OpenForReading(const CString& path);
    // Creates the file, or truncates it, for writing.
    bool Create(const CString& path);
    void Close();
    // Makes sure what was written has reached the disk.
    bool Flush();

    bool Read(void* buffer, ULONGLONG size, ULONGLONG& read) override;
    // Converts the UTF-16 text to UTF-8 and writes it; `written` counts the
    // UTF-8 bytes.
    bool Write(const void* data, ULONGLONG size, ULONGLONG& written) override;
    bool Seek(LONGLONG offset, SeekOrigin origin, ULONGLONG& position) override;
    // Moves to `size` and ends the file there.
    bool SetSize(ULONGLONG size) override;
    bool GetSize(ULONGLONG& size) override;
    bool GetPosition(ULONGLONG& position) override;
    bool IsOpen() const override { return m_file.IsOpen(); }
    // The file's path.
    CString GetName() const override { return m_path; }
    // The system's message for the last failure.
    CString GetErrorText() const override { return m_file.GetErrorText(); }

private:
    bool OpenFile(const CString& path, DWORD access, DWORD shareMode, DWORD disposition);

    CFile m_file;
    CString m_path;
    std::string m_utf8;
};

// Writes a file through `write` as UTF-8: the text goes to a new file beside
// `path`, which replaces the old file (keeping its permission bits) only once
// it is complete. False, with the old file untouched and the thread's last
// error set, when any step failed.
bool SaveXMLFile(const CString& path, const std::function<void(IXMLTextOutput&)>& write);
