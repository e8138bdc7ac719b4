#include "qbclient/store/sql/WriterTurns.h"

#include "platform/File.h"

#include <chrono>
#include <thread>

namespace {

// The byte whose shared locks are the queued writers.
constexpr DWORD kQueueByte = 0;
// How often a writer that lets another go first looks again.
constexpr auto kLookAgain = std::chrono::microseconds(100);

OVERLAPPED QueueByte()
{
    OVERLAPPED range{};
    range.Offset = kQueueByte;
    return range;
}

}  // namespace

CWriterTurns::~CWriterTurns()
{
    Close();
}

CString CWriterTurns::MarkerPath(const CString& databasePath)
{
    return databasePath + u"-writers";
}

void CWriterTurns::Open(const CString& databasePath)
{
    Close();
    m_file.Reset(CreateFileW(MarkerPath(databasePath), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
}

void CWriterTurns::Close()
{
    StopWaiting();
    m_file.Reset();
}

bool CWriterTurns::IsOpen() const
{
    return m_file.IsValid();
}

bool CWriterTurns::SomeoneElseWaits() const
{
    // An exclusive lock is refused while any other open of the marker holds
    // the byte shared; taken, it is given back at once.
    OVERLAPPED range = QueueByte();
    if (!LockFileEx(m_file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range))
        return GetLastError() == ERROR_LOCK_VIOLATION;
    range = QueueByte();
    UnlockFileEx(m_file.Get(), 0, 1, 0, &range);
    return false;
}

void CWriterTurns::LetWaitingWriterGoFirst(DWORD limitMs) const
{
    if (!m_file.IsValid() || m_waiting)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (SomeoneElseWaits() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kLookAgain);
}

void CWriterTurns::StartWaiting()
{
    if (!m_file.IsValid() || m_waiting)
        return;
    OVERLAPPED range = QueueByte();
    m_waiting = LockFileEx(m_file.Get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != FALSE;
}

void CWriterTurns::StopWaiting()
{
    if (!m_waiting)
        return;
    OVERLAPPED range = QueueByte();
    UnlockFileEx(m_file.Get(), 0, 1, 0, &range);
    m_waiting = false;
}
