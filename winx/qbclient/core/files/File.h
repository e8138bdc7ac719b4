#pragma once
// CFile: a file handle that remembers its last failure as a Win32 code and
// the system's message for it, for the caller's log lines and dialogs.
//
// No operation throws; failures return false (or the documented invalid
// value) and are recorded with SetError, unless said otherwise.

#include "platform/File.h"
#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;

class CFile {
public:
    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Closes an open handle first, then opens `path` (kept as the file's
    // path). The error code is set to the system's last error at once, so
    // after a successful OPEN_ALWAYS or CREATE_ALWAYS it is
    // ERROR_ALREADY_EXISTS when an existing file was met; the error text is
    // left as it was.
    [[nodiscard]] bool Open(const char16_t* path, DWORD access, DWORD shareMode, DWORD creationDisposition,
              DWORD flagsAndAttributes = FILE_ATTRIBUTE_NORMAL);
    // Closes an open handle and forgets the path.
    void Close();

    // A count of 0 succeeds at once; a short read is no error.
    [[nodiscard]] bool Read(void* buffer, DWORD count, DWORD* read = nullptr);
    // A count of 0 succeeds at once; a short write fails with ERROR_DISK_FULL.
    [[nodiscard]] bool Write(const void* bytes, DWORD count, DWORD* written = nullptr);

    // The new position, or INVALID_SET_FILE_POINTER (recorded).
    DWORD Seek(LONG distance, DWORD origin);
    [[nodiscard]] bool Seek64(LONGLONG distance, DWORD origin, ULONGLONG* position = nullptr);
    DWORD Tell();
    [[nodiscard]] bool Tell64(ULONGLONG& position);
    // The 32-bit size, or INVALID_FILE_SIZE (recorded).
    DWORD GetSize();
    [[nodiscard]] bool GetSize64(ULONGLONG& size);
    // Moves to `length` from the start and ends the file there.
    [[nodiscard]] bool SetLength(ULONGLONG length);
    [[nodiscard]] bool Flush();

    // Records a Win32 code with the system's message for it (one line, no
    // line breaks); 0 empties the message.
    void SetError(DWORD code);

    bool IsOpen() const { return m_handle.IsValid(); }
    HANDLE GetHandle() const { return m_handle.Get(); }
    DWORD GetErrorCode() const { return m_errorCode; }
    const CString& GetErrorText() const { return m_errorText; }
    const CString& GetPath() const { return m_path; }

    // Appends a whole file (below 2^31 bytes) to `buffer` with one read. An
    // empty file succeeds and appends nothing; on failure the buffer is left
    // as it was.
    [[nodiscard]] static bool ReadAll(const char16_t* path, CBuffer& buffer);
    // Writes `count` bytes as the whole content of `path`. The bytes go to a
    // new file beside it that then replaces the old one, so a failure (a full
    // disk) leaves the old content whole instead of a cut file.
    [[nodiscard]] static bool WriteAll(const char16_t* path, const void* bytes, DWORD count);

protected:
    // Records the thread's last error.
    void SetLastSystemError();

private:
    winx::CHandle m_handle;
    DWORD m_errorCode = 0;
    CString m_errorText;
    CString m_path;
};

// The same as CFile::ReadAll for readers that went through the C run time:
// appends a whole regular file (below 2^31 bytes) to `buffer`; a FIFO or a
// device is refused rather than waited on. On failure the buffer is left as
// it was.
[[nodiscard]] bool ReadFileCrt(const char16_t* path, CBuffer& buffer);
