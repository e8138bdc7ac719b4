#pragma once
// CHTTPFile: fetches one file of the application update (a manifest, a
// release-notes page or an installer package) with one HTTP GET, or reads it
// from disk when the URL is a file URL.
//
// A fetch hands its body to the caller whole (Download) or in chunks after
// reporting its length (GetLength, then Read). Results are Windows error
// numbers: 0 success; 2250 (NERR_UseNotFound) when the system is off line,
// before any request; 12014 (ERROR_INTERNET_INCORRECT_PASSWORD) when the
// server or a proxy asks for credentials (401, 403, 407) - there is no
// credentials dialog, so one request is all; 2 for any other status outside
// 200-299; otherwise the error of the failed call.
//
// URLs are logged without their user name and password. Plain http goes
// only to loopback hosts and certificates are always verified (the
// platform's HTTP rules). A file URL names a regular file of at most
// kMaxWholeFileBytes bytes.
//
// Ownership: made for one fetch and destroyed after it; the logger is
// borrowed and outlives the object.
//
// Threads: one thread uses an object; Cancel may come from any thread and
// makes the transfer in progress and every later call fail with
// ERROR_INTERNET_OPERATION_CANCELLED.

#include "platform/Http.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <mutex>

class CBuffer;
class ILogger;

inline constexpr DWORD NERR_UseNotFound = 2250;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;

class CHTTPFile {
public:
    // The largest body Download keeps in memory, and the largest file a
    // file URL may name: manifests and release notes are small.
    static constexpr DWORD kMaxWholeFileBytes = 32u * 1024 * 1024;

    explicit CHTTPFile(ILogger& logger);
    ~CHTTPFile();
    CHTTPFile(const CHTTPFile&) = delete;
    CHTTPFile& operator=(const CHTTPFile&) = delete;

    // The user-agent text of every later session of the process.
    static void SetUserAgent(const CString& userAgent);
    static CString GetUserAgent();

    // Appends the whole resource to `buffer` (which is not cleared first).
    [[nodiscard]] DWORD Download(const CString& url, CBuffer& buffer);
    // Opens the resource and reports its length (Content-Length, 0 when the
    // server sends none); an HTTP body stays open for Read.
    [[nodiscard]] DWORD GetLength(const CString& url, DWORD& length);
    // Reads up to capacity - 1 bytes of the open body; a count of 0 at its
    // end. The end and any failure close the request.
    [[nodiscard]] DWORD Read(BYTE* chunk, DWORD capacity, DWORD& count);

    // Any thread: stops the transfer in progress and every later one.
    void Cancel();
    // Closes the open request, if any.
    void Close();

    // The URL with its user name and password left out, for log lines.
    static CString UrlForLog(const CString& url);

private:
    [[nodiscard]] DWORD Canonicalize(const CString& url);
    [[nodiscard]] DWORD Open();
    [[nodiscard]] DWORD ReadLocalFile(CBuffer& buffer);
    [[nodiscard]] DWORD LocalFileLength(DWORD& length);
    bool IsFileUrl() const;

    ILogger& m_logger;
    std::mutex m_lock;  // one operation at a time
    CString m_url;
    std::unique_ptr<winx::CHttpSession> m_session;
    std::unique_ptr<winx::CHttpRequest> m_request;
    std::mutex m_requestLock;  // guards m_request against Cancel
    bool m_cancelled = false;
};
