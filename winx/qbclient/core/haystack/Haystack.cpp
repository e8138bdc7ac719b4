#include "qbclient/core/haystack/Haystack.h"

#include "qbclient/core/crypto/Crc32.h"
#include "qbclient/core/files/MappedFile.h"
#include "qbclient/core/files/Paths.h"

#include "platform/File.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Compaction waits until the file is this large...
constexpr ULONGLONG kCompactionMinFileSize = 32ull * 1024 * 1024;
// ...and is considered again only after more removals or supersessions than
// this.
constexpr UINT kCompactionConsiderEvery = 100;
// The copy streams needles to the new file in batches of just over this.
constexpr UINT kCompactionBatchBytes = 4 * 1024 * 1024;
// Loading maps views of this many allocation granules.
constexpr ULONGLONG kLoadViewGranules = 64;

// Sequential reads of a file through a read-only mapping, one large view at
// a time; a read that straddles two views is put together from both.
class CMappedFileReader {
public:
    CMappedFileReader(HANDLE file, ULONGLONG fileSize)
        : m_fileSize(fileSize), m_viewSize(kLoadViewGranules * GetAllocationGranularity())
    {
        m_mapped = m_mapping.Create(file, PAGE_READONLY);
    }

    // Copies `count` bytes at `offset` (inside the file).
    bool Read(ULONGLONG offset, BYTE* target, size_t count)
    {
        while (count > 0) {
            if (!MapViewAt(offset))
                return false;
            const size_t inView = static_cast<size_t>(
                std::min<ULONGLONG>(count, m_viewStart + m_view.GetLength() - offset));
            std::memcpy(target, static_cast<const BYTE*>(m_view.GetAddress()) + (offset - m_viewStart), inView);
            offset += inView;
            target += inView;
            count -= inView;
        }
        return true;
    }

private:
    bool MapViewAt(ULONGLONG offset)
    {
        if (!m_mapped || offset >= m_fileSize)
            return false;
        if (m_view.GetAddress() && offset >= m_viewStart && offset < m_viewStart + m_view.GetLength())
            return true;
        const ULONGLONG start = offset - offset % m_viewSize;
        const SIZE_T length = static_cast<SIZE_T>(std::min(m_viewSize, m_fileSize - start));
        if (!m_view.Map(m_mapping.Get(), FILE_MAP_READ, static_cast<DWORD>(start), static_cast<DWORD>(start >> 32),
                        length))
            return false;
        m_viewStart = start;
        return true;
    }

    const ULONGLONG m_fileSize;
    const ULONGLONG m_viewSize;
    CFileMappingHandle m_mapping;
    CFileMappingView m_view;
    ULONGLONG m_viewStart = 0;
    bool m_mapped = false;
};

DWORD Disposition(DWORD flags)
{
    const bool create = flags & HAYSTACK_OPEN_CREATE;
    const bool existing = flags & HAYSTACK_OPEN_EXISTING;
    if (create && existing)
        return TRUNCATE_EXISTING;
    if (existing)
        return OPEN_EXISTING;
    if (create)
        return CREATE_ALWAYS;
    return OPEN_ALWAYS;
}

const HaystackIndexEntry* SelectNeedle(CHaystackIndex::Range range, UINT subKey, int mode)
{
    const HaystackIndexEntry* exact = nullptr;
    const HaystackIndexEntry* above = nullptr;     // smallest sub-key above
    const HaystackIndexEntry* below = nullptr;     // largest sub-key below
    const HaystackIndexEntry* nearest = nullptr;   // first of the smallest distance
    const HaystackIndexEntry* smallest = nullptr;
    const HaystackIndexEntry* largest = nullptr;
    ULONGLONG nearestDistance = ~0ull;
    for (auto it = range.first; it != range.second; ++it) {
        const HaystackIndexEntry& entry = it->second;
        const UINT candidate = entry.subKey;
        if (candidate == subKey && !exact)
            exact = &entry;
        if (candidate > subKey && (!above || candidate < above->subKey))
            above = &entry;
        if (candidate < subKey && (!below || candidate > below->subKey))
            below = &entry;
        const ULONGLONG distance = candidate > subKey ? candidate - subKey : subKey - candidate;
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &entry;
        }
        if (!smallest || candidate < smallest->subKey)
            smallest = &entry;
        if (!largest || candidate > largest->subKey)
            largest = &entry;
    }
    switch (mode) {
    case HAYSTACK_READ_EXACT:
        return exact;
    case HAYSTACK_READ_EXACT_OR_ABOVE:
        return exact ? exact : above;
    case HAYSTACK_READ_EXACT_ABOVE_OR_BELOW:
        return exact ? exact : above ? above : below;
    case HAYSTACK_READ_NEAREST:
        return nearest;
    case HAYSTACK_READ_LARGEST:
        return largest;
    case HAYSTACK_READ_SMALLEST:
        return smallest;
    default:
        return nullptr;
    }
}

}  // namespace

// ---- Compactor thread ------------------------------------------------------

CHaystackCompactorThread::CHaystackCompactorThread(CHaystack& store) : m_store(store)
{
    SetName(u"haystackCompactorThread");
}

CHaystackCompactorThread::~CHaystackCompactorThread()
{
    Stop();
}

bool CHaystackCompactorThread::StartCompaction()
{
    if (IsRunning())
        return false;
    if (const HANDLE ended = GetHandle())
        WaitForSingleObject(ended, INFINITE);
    return Start();
}

DWORD CHaystackCompactorThread::Run()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    // A closed store makes this return false at once; a failed compaction
    // leaves the old file in use.
    return m_store.Compact() ? 0 : 1;
}

// ---- Store -----------------------------------------------------------------

CHaystack::CHaystack(DWORD magic) : m_magic(magic), m_compactor(*this) {}

CHaystack::~CHaystack()
{
    assert(!m_compactor.IsCurrentThread() && "the compactor never ends the store it compacts: it would wait for itself");
    Close(0);
    m_compactor.Stop();
}

bool CHaystack::Open(const char16_t* path, DWORD flags)
{
    std::lock_guard writer(m_writerMutex);
    Close(0);
    {
        CExclusiveLockGuard write(m_lock);
        const DWORD disposition = Disposition(flags);
        const bool truncate = disposition == TRUNCATE_EXISTING || disposition == CREATE_ALWAYS;
        if (!OpenFile(path, truncate ? (disposition == CREATE_ALWAYS ? OPEN_ALWAYS : OPEN_EXISTING) : disposition,
                      truncate))
            return false;
        // A compaction that was cut short left its copy; the file is whole.
        DeleteFileW(m_file.GetPath() + u".tmp");
        if (!LoadIndex()) {
            // Unreadable, or a damaged tail that could not be cut off: new
            // needles would land behind it and be lost at the next load.
            m_index.reset();
            m_file.Close();
            return false;
        }
        m_autoCompact = (flags & HAYSTACK_OPEN_AUTO_COMPACT) != 0;
    }
    if (flags & HAYSTACK_OPEN_COMPACT)
        static_cast<void>(Compact());  // a failed compaction leaves the opened file in use
    else if (m_autoCompact)
        ConsiderCompaction();
    return true;
}

bool CHaystack::OpenFile(const char16_t* path, DWORD disposition, bool truncate)
{
    if (!m_file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, disposition))
        return false;
    // One byte stands for the file: every store takes the same one.
    OVERLAPPED first{};
    if (!LockFileEx(m_file.GetHandle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        const DWORD error = GetLastError() == ERROR_LOCK_VIOLATION ? ERROR_SHARING_VIOLATION : GetLastError();
        m_file.Close();
        m_file.SetError(error);
        SetLastError(error);
        return false;
    }
    if (truncate && !m_file.SetLength(0)) {
        m_file.Close();
        return false;
    }
    return true;
}

bool CHaystack::LoadIndex()
{
    auto index = std::make_unique<CHaystackIndex>(m_magic);
    ULONGLONG fileSize = 0;
    if (!m_file.GetSize64(fileSize))
        return false;

    ULONGLONG offset = 0;
    if (fileSize > 0) {
        CMappedFileReader reader(m_file.GetHandle(), fileSize);
        while (offset < fileSize) {
            if (fileSize - offset < kNeedleHeaderSize)
                break;  // a header cut short
            BYTE bytes[kNeedleHeaderSize];
            if (!reader.Read(offset, bytes, sizeof bytes))
                return false;
            const NeedleHeader header = NeedleHeader::Decode(bytes);
            // A needle whose data or padding runs past the end was cut short
            // by an interrupted write; later appends would land inside the
            // extent it claims. The size is checked before it is trusted.
            if (header.magic != m_magic || NeedleLength(header.size) > fileSize - offset)
                break;
            index->Index(header, offset);
            offset += NeedleLength(header.size);
        }
    }
    if (offset < fileSize && !m_file.SetLength(offset))
        return false;
    m_index = std::move(index);
    m_validSize = offset;
    return true;
}

bool CHaystack::Close(DWORD flags)
{
    std::lock_guard writer(m_writerMutex);
    if (flags & HAYSTACK_CLOSE_COMPACT)
        static_cast<void>(Compact());  // closing succeeds whether or not the file shrank
    CExclusiveLockGuard write(m_lock);
    const bool noLiveNeedle = m_index && m_index->IsEmpty();
    const CString path = m_file.GetPath();
    m_index.reset();
    m_file.Close();
    m_staging.SetSize(0);
    m_validSize = 0;
    ResetCounters();
    if ((flags & HAYSTACK_CLOSE_DELETE_IF_EMPTY) && noLiveNeedle && !path.IsEmpty())
        DeleteFileW(path);
    return true;
}

bool CHaystack::Write(UINT key, UINT subKey, const void* data, UINT size, DWORD flags)
{
    if (size && !data)
        return false;
    std::lock_guard writer(m_writerMutex);
    if (!IsOpen())
        return false;
    switch (Stage(key, subKey, data, size, flags)) {
    case StageResult::AlreadyStored:
        return true;
    case StageResult::Failed:
        return false;
    case StageResult::Staged:
        break;
    }
    return FlushStaged();
}

CHaystack::StageResult CHaystack::Stage(UINT key, UINT subKey, const void* data, UINT size, DWORD flags)
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return StageResult::Failed;
    const DWORD crc = ComputeCrc32(data, size);
    const HaystackIndexEntry* stored = m_index->Find(key, subKey);
    // Equal size and CRC make equal data likely, not certain: the bytes
    // decide.
    if (stored && stored->size == size && stored->crc == crc && SameData(*stored, data))
        return StageResult::AlreadyStored;

    const ULONGLONG length = NeedleLength(size);
    if (length > 0xFFFFFFFFull - m_staging.GetSize())
        return StageResult::Failed;
    BYTE* needle = m_staging.GetWritePointer(static_cast<UINT>(length));
    if (!needle)
        return StageResult::Failed;
    NeedleHeader header;
    header.magic = m_magic;
    header.key = key;
    header.subKey = subKey;
    header.crc = crc;
    header.size = size;
    header.flags = flags;
    header.Encode(needle);
    if (size)
        std::memcpy(needle + kNeedleHeaderSize, data, size);
    std::memset(needle + kNeedleHeaderSize + size, 0, NeedlePadding(size));
    return StageResult::Staged;
}

bool CHaystack::SameData(const HaystackIndexEntry& entry, const void* data) const
{
    if (entry.size == 0)
        return true;
    CBuffer stored;
    return ReadData(entry, stored) && std::memcmp(stored.GetData(), data, entry.size) == 0;
}

bool CHaystack::FlushStaged()
{
    std::lock_guard writer(m_writerMutex);
    if (m_staging.IsEmpty())
        return true;
    UINT superseded = 0;
    {
        CExclusiveLockGuard write(m_lock);
        if (!IsOpen()) {
            m_staging.SetSize(0);
            return false;
        }
        const ULONGLONG offset = m_validSize;
        if (!m_file.Seek64(static_cast<LONGLONG>(offset), FILE_BEGIN) ||
            !m_file.Write(m_staging.GetData(), m_staging.GetSize())) {
            // Whatever part of it reached the file goes again; the error
            // stays recorded by the file.
            const DWORD error = m_file.GetErrorCode();
            static_cast<void>(m_file.SetLength(offset));  // clean-up: the write's error is the one kept
            m_file.SetError(error);
            m_staging.SetSize(0);
            return false;
        }
        const BYTE* bytes = m_staging.GetData();
        UINT position = 0;
        while (position < m_staging.GetSize()) {
            const NeedleHeader header = NeedleHeader::Decode(bytes + position);
            if (m_index->Index(header, offset + position) == CHaystackIndex::IndexResult::Superseded)
                ++superseded;
            position += static_cast<UINT>(NeedleLength(header.size));
        }
        m_validSize = offset + m_staging.GetSize();
        m_staging.SetSize(0);
    }
    CountSupersessions(superseded);
    return true;
}

bool CHaystack::ReadData(const HaystackIndexEntry& entry, CBuffer& output) const
{
    // Sizes came from the file: never read (or allocate) past its checked end.
    if (entry.offset > m_validSize || NeedleLength(entry.size) > m_validSize - entry.offset)
        return false;
    if (entry.size == 0)
        return true;
    const UINT oldSize = output.GetSize();
    BYTE* target = output.GetWritePointer(entry.size);
    if (!target)
        return false;
    DWORD read = 0;
    if (!winx::ReadFileAt(m_file.GetHandle(), entry.offset + kNeedleHeaderSize, target, entry.size, &read) ||
        read != entry.size) {
        output.SetSize(oldSize);
        return false;
    }
    return true;
}

bool CHaystack::Read(UINT key, UINT subKey, CBuffer& output, int mode) const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return false;
    const HaystackIndexEntry* entry = SelectNeedle(m_index->EntriesOf(key), subKey, mode);
    return entry && ReadData(*entry, output);
}

bool CHaystack::ReadAll(UINT key, std::map<UINT, CBuffer>& output) const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return false;
    const auto [first, last] = m_index->EntriesOf(key);
    if (first == last)
        return false;
    bool allRead = true;
    for (auto it = first; it != last; ++it) {
        if (!ReadData(it->second, output[it->second.subKey]))
            allRead = false;
    }
    return allRead;
}

bool CHaystack::GetFlags(UINT key, UINT subKey, DWORD& flags) const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return false;
    const HaystackIndexEntry* entry = m_index->Find(key, subKey);
    if (!entry)
        return false;
    flags = entry->flags;
    return true;
}

bool CHaystack::GetKeys(std::vector<UINT>& keys) const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen() || m_index->IsEmpty())
        return false;
    const auto& entries = m_index->GetEntries();
    for (auto it = entries.begin(); it != entries.end(); it = entries.upper_bound(it->first))
        keys.push_back(it->first);
    return true;
}

bool CHaystack::GetSubKeys(UINT key, std::vector<UINT>& subKeys) const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return false;
    const auto [first, last] = m_index->EntriesOf(key);
    if (first == last)
        return false;
    for (auto it = first; it != last; ++it)
        subKeys.push_back(it->second.subKey);
    if (subKeys.size() >= 2)
        std::sort(subKeys.begin(), subKeys.end());
    return true;
}

UINT CHaystack::GetNextKey() const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return 0;
    return m_index->IsEmpty() ? 1 : m_index->GetLargestKey() + 1;
}

ULONGLONG CHaystack::GetFileSize() const
{
    CSharedLockGuard read(m_lock);
    if (!IsOpen())
        return 0;
    LARGE_INTEGER size{};
    return GetFileSizeEx(m_file.GetHandle(), &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
}

ULONGLONG CHaystack::GetDeletedBytes() const
{
    CSharedLockGuard read(m_lock);
    return IsOpen() ? m_index->GetDeletedBytes() : 0;
}

ULONGLONG CHaystack::GetSupersededBytes() const
{
    CSharedLockGuard read(m_lock);
    return IsOpen() ? m_index->GetSupersededBytes() : 0;
}

template <class Selector>
bool CHaystack::RemoveWhere(Selector&& select)
{
    std::lock_guard writer(m_writerMutex);
    UINT removed = 0;
    bool allMarked = true;
    {
        CExclusiveLockGuard write(m_lock);
        if (!IsOpen())
            return false;
        std::vector<HaystackIndexEntry> doomed;
        select(*m_index, doomed);
        static const BYTE kDeletedMark[4] = {1, 0, 0, 0};
        for (const HaystackIndexEntry& entry : doomed) {
            // Only a needle marked in the file is gone for good: dropping it
            // from the index without the mark would bring it back at the next
            // open.
            if (!m_file.Seek64(static_cast<LONGLONG>(entry.offset + kNeedleDeletedOffset), FILE_BEGIN) ||
                !m_file.Write(kDeletedMark, sizeof kDeletedMark)) {
                allMarked = false;
                continue;
            }
            m_index->Remove(entry.key, entry.subKey);
            ++removed;
        }
    }
    CountDeletions(removed);
    return removed > 0 && allMarked;
}

bool CHaystack::RemoveNeedle(UINT key, UINT subKey)
{
    return RemoveWhere([&](const CHaystackIndex& index, std::vector<HaystackIndexEntry>& doomed) {
        if (const HaystackIndexEntry* entry = index.Find(key, subKey))
            doomed.push_back(*entry);
    });
}

bool CHaystack::RemoveKey(UINT key)
{
    return RemoveKeys({key});
}

bool CHaystack::RemoveKeys(const std::vector<UINT>& keys)
{
    return RemoveWhere([&](const CHaystackIndex& index, std::vector<HaystackIndexEntry>& doomed) {
        for (UINT key : keys) {
            const auto [first, last] = index.EntriesOf(key);
            for (auto it = first; it != last; ++it)
                doomed.push_back(it->second);
        }
    });
}

void CHaystack::CountSupersessions(UINT count)
{
    if (!m_autoCompact || count == 0)
        return;
    m_compactor.m_supersessionsSinceConsidered += count;
    if (m_compactor.m_supersessionsSinceConsidered > kCompactionConsiderEvery) {
        m_compactor.m_supersessionsSinceConsidered = 0;
        ConsiderCompaction();
    }
}

void CHaystack::CountDeletions(UINT count)
{
    if (!m_autoCompact || count == 0)
        return;
    m_compactor.m_deletionsSinceConsidered += count;
    if (m_compactor.m_deletionsSinceConsidered > kCompactionConsiderEvery) {
        m_compactor.m_deletionsSinceConsidered = 0;
        ConsiderCompaction();
    }
}

void CHaystack::ResetCounters()
{
    m_compactor.m_deletionsSinceConsidered = 0;
    m_compactor.m_supersessionsSinceConsidered = 0;
}

void CHaystack::ConsiderCompaction()
{
    if (m_compactor.IsRunning())
        return;
    const ULONGLONG size = GetFileSize();
    if (size < kCompactionMinFileSize)
        return;
    if (GetDeletedBytes() + GetSupersededBytes() >= size / 4)
        m_compactor.StartCompaction();
}

bool CHaystack::Compact()
{
    std::lock_guard writer(m_writerMutex);
    if (!IsOpen() || GetFileSize() == 0)
        return false;
    const CString path = m_file.GetPath();
    const CString copyPath = path + u".tmp";

    CHaystack copy(m_magic);
    if (!copy.Open(copyPath, HAYSTACK_OPEN_CREATE))
        return false;
    bool copied = true;
    {
        // Readers go on reading the old file while the live needles are copied.
        CSharedLockGuard read(m_lock);
        CBuffer data;
        for (const auto& [key, entry] : m_index->GetEntries()) {
            data.SetSize(0);
            // A needle that cannot be read ends the compaction instead of
            // being dropped from the new file.
            copied = ReadData(entry, data) &&
                     copy.Stage(key, entry.subKey, data.GetData(), entry.size, entry.flags) == StageResult::Staged &&
                     (copy.m_staging.GetSize() <= kCompactionBatchBytes || copy.FlushStaged());
            if (!copied)
                break;
        }
        // The new file must be on disk before it replaces the old one.
        copied = copied && copy.FlushStaged() && copy.m_file.Flush();
    }
    if (!copied) {
        copy.Close(0);
        DeleteFileW(copyPath);
        return false;
    }

    CExclusiveLockGuard write(m_lock);
    std::unique_ptr<CHaystackIndex> compactedIndex = std::move(copy.m_index);
    const ULONGLONG compactedSize = copy.m_validSize;
    copy.Close(0);
    m_file.Close();
    if (MoveFileExW(copyPath, path, MOVEFILE_REPLACE_EXISTING) && OpenFile(path, OPEN_EXISTING, false)) {
        m_index = std::move(compactedIndex);
        m_validSize = compactedSize;
        return true;
    }
    // The move replaces in one step or not at all: whatever file is at the
    // path is whole, and its index is loaded again.
    m_index.reset();
    static_cast<void>(Open(path, 0));  // a store that cannot reopen stays closed; the compaction failed either way
    DeleteFileW(copyPath);
    return false;
}

bool MultimapHasPair(const std::multimap<UINT, UINT>& map, UINT key, UINT value)
{
    const auto [first, last] = map.equal_range(key);
    return std::any_of(first, last, [value](const auto& pair) { return pair.second == value; });
}
