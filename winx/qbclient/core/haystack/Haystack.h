#pragma once
// CHaystack: one append-only file of keyed blobs ("needles"), with an index
// in memory and compaction on a background thread.
//
// Each needle is filed under a 32-bit key and a 32-bit sub-key and carries
// the caller's 32-bit flags word and a CRC of its data (the file format is in
// HaystackIndex.h). New and changed needles are appended; a changed needle
// supersedes the older copy, which stays in the file; a removed one is only
// marked deleted. Compaction rewrites the file without the dead needles:
// when asked, or by itself once the dead data reaches a quarter of a file of
// at least 32 MiB.
//
// Any thread may call any operation. Readers take the store's CLock shared
// and read with positional reads, so they never move a shared file position
// and keep reading during a compaction. Writers (writing, removing, opening,
// closing, compaction) first take the writer mutex, then the CLock
// exclusively; compaction holds the writer mutex throughout but the CLock
// only shared while it copies, and switches files under the exclusive hold.
//
// Every operation on a closed store fails quietly (false, 0 or empty). File
// errors are kept by the store's CFile as its last error.
//
// A file is used by one store at a time, in any process: appends go to the
// end its own index knows, and a compaction replaces the file. Open takes an
// exclusive lock on the file (the system drops it when the process ends,
// however it ends) and refuses a file another store holds with
// ERROR_SHARING_VIOLATION, as a file opened without write sharing is
// refused; a truncating open truncates only once the lock is held. Open also
// removes the "<file>.tmp" copy that a compaction cut short left behind.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/haystack/HaystackIndex.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/threads/QBThread.h"

#include "platform/Types.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The magic of a store: four characters in file order.
constexpr DWORD HaystackMagic(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}

// The magics of the program's stores.
inline constexpr DWORD kHaystackMagicActivityLog = HaystackMagic('Q', 'B', 'L', '2');
inline constexpr DWORD kHaystackMagicNoteSnippets = HaystackMagic('Q', 'B', 'S', '2');
inline constexpr DWORD kHaystackMagicNoteImages = HaystackMagic('Q', 'B', 'T', '0');
inline constexpr DWORD kHaystackMagicContactPhotos = HaystackMagic('Q', 'B', 'C', '0');
inline constexpr DWORD kHaystackMagicRelatedNotes = HaystackMagic('Q', 'B', 'R', '0');
inline constexpr DWORD kHaystackMagicCommEngineData = HaystackMagic('C', 'E', 'C', '1');
inline constexpr DWORD kHaystackMagicAttic = HaystackMagic('A', 'T', 'C', '1');
inline constexpr DWORD kHaystackMagicThumbs = 0x12534e46;
inline constexpr DWORD kHaystackMagicPictures = HaystackMagic('Q', 'B', 'P', '1');
inline constexpr DWORD kHaystackMagicEmailNotes = HaystackMagic('Q', 'B', 'M', '1');

// Open flags.
inline constexpr DWORD HAYSTACK_OPEN_CREATE = 0x1;        // create, or truncate an existing file
inline constexpr DWORD HAYSTACK_OPEN_EXISTING = 0x2;      // the file must exist
inline constexpr DWORD HAYSTACK_OPEN_COMPACT = 0x4;       // compact at once, on the calling thread
inline constexpr DWORD HAYSTACK_OPEN_AUTO_COMPACT = 0x8;  // compact in the background when worth it

// Close flags.
inline constexpr DWORD HAYSTACK_CLOSE_COMPACT = 0x1;          // compact first
inline constexpr DWORD HAYSTACK_CLOSE_DELETE_IF_EMPTY = 0x2;  // delete a file without live needles

// Read modes: which needle of a key a read takes.
enum HaystackReadMode : int {
    HAYSTACK_READ_EXACT = 0,           // exactly this sub-key
    HAYSTACK_READ_EXACT_OR_ABOVE = 1,  // else the smallest sub-key above
    HAYSTACK_READ_EXACT_ABOVE_OR_BELOW = 2,  // else the smallest above, else the largest below
    HAYSTACK_READ_NEAREST = 3,  // the smallest distance; of two, the one indexed first
    HAYSTACK_READ_LARGEST = 4,  // the largest sub-key
    HAYSTACK_READ_SMALLEST = 5,  // the smallest sub-key
};

class CHaystack;

// The store's background compaction: runs one compaction at below-normal
// priority and ends.
class CHaystackCompactorThread : public CQBSimpleThreadImpl<CHaystackCompactorThread> {
public:
    explicit CHaystackCompactorThread(CHaystack& store);
    ~CHaystackCompactorThread() override;

    // Starts a compaction unless one is running; an ended thread is waited
    // for first. False when it did not start.
    bool StartCompaction();

    DWORD Run();

private:
    friend class CHaystack;

    CHaystack& m_store;
    // What happened since compaction was last considered; under the store's
    // writer mutex.
    UINT m_deletionsSinceConsidered = 0;
    UINT m_supersessionsSinceConsidered = 0;
};

class CHaystack {
public:
    explicit CHaystack(DWORD magic);
    // Closes the store (after a compaction in progress) and waits for the
    // compactor thread.
    ~CHaystack();
    CHaystack(const CHaystack&) = delete;
    CHaystack& operator=(const CHaystack&) = delete;

    // Closes the store, then opens the file for reading and writing (others
    // may read it) and loads the index. Disposition by flags: CREATE|EXISTING
    // truncates an existing file, EXISTING opens an existing one, CREATE
    // creates or truncates, neither opens or creates. A damaged tail (a
    // needle of another magic, or one cut short by the end of the file) is
    // cut off, keeping every whole needle before it. False when the file did
    // not open, or could not be read or repaired (the store stays closed).
    [[nodiscard]] bool Open(const char16_t* path, DWORD flags);
    // Always true. With HAYSTACK_CLOSE_DELETE_IF_EMPTY the file is deleted
    // when it held no live needle.
    bool Close(DWORD flags);

    // Appends a needle, superseding an older one of the key and sub-key. When
    // the stored needle already holds the same bytes nothing is written (its
    // flags word stays as it was) and the call succeeds.
    [[nodiscard]] bool Write(UINT key, UINT subKey, const void* data, UINT size, DWORD flags = 0);

    // Appends the data of one needle of the key, chosen by the mode
    // (HaystackReadMode), to `output`. False for an unknown key or mode, no
    // candidate, or a failed read (the buffer is then back to its length).
    [[nodiscard]] bool Read(UINT key, UINT subKey, CBuffer& output, int mode = HAYSTACK_READ_EXACT) const;
    // Appends the data of every needle of the key to the buffer kept under
    // its sub-key. True when the key has needles and all of them were read.
    [[nodiscard]] bool ReadAll(UINT key, std::map<UINT, CBuffer>& output) const;
    bool GetFlags(UINT key, UINT subKey, DWORD& flags) const;
    // Appends every distinct key, ascending. True when there is one.
    bool GetKeys(std::vector<UINT>& keys) const;
    // Appends the key's sub-keys, then sorts the whole vector ascending. True
    // when the key has needles.
    bool GetSubKeys(UINT key, std::vector<UINT>& subKeys) const;
    // 0 when closed, 1 when empty, else the largest key plus 1.
    UINT GetNextKey() const;

    // Mark needles deleted in the file and drop them from the index. True
    // when at least one was removed and every mark was written; a needle
    // whose mark could not be written stays live.
    [[nodiscard]] bool RemoveNeedle(UINT key, UINT subKey);
    [[nodiscard]] bool RemoveKey(UINT key);
    [[nodiscard]] bool RemoveKeys(const std::vector<UINT>& keys);

    // The size of the file; 0 when closed or unknown.
    ULONGLONG GetFileSize() const;
    // Data bytes of removed and of superseded needles still in the file.
    ULONGLONG GetDeletedBytes() const;
    ULONGLONG GetSupersededBytes() const;

    // Rewrites the file without dead needles. The old file stays whole until
    // the new one replaces it in one step; on any failure it stays in use.
    [[nodiscard]] bool Compact();

private:
    enum class StageResult { Staged, AlreadyStored, Failed };

    bool IsOpen() const { return m_index && m_file.IsOpen(); }
    // Opens the file and takes its lock; `truncate` empties it once locked.
    bool OpenFile(const char16_t* path, DWORD disposition, bool truncate);
    bool LoadIndex();
    StageResult Stage(UINT key, UINT subKey, const void* data, UINT size, DWORD flags);
    bool FlushStaged();
    bool ReadData(const HaystackIndexEntry& entry, CBuffer& output) const;
    bool SameData(const HaystackIndexEntry& entry, const void* data) const;
    template <class Selector>
    bool RemoveWhere(Selector&& select);
    void CountSupersessions(UINT count);
    void CountDeletions(UINT count);
    void ConsiderCompaction();
    void ResetCounters();

    const DWORD m_magic;
    CFile m_file;
    mutable CLock m_lock;
    bool m_autoCompact = false;
    std::recursive_mutex m_writerMutex;
    CHaystackCompactorThread m_compactor;
    std::unique_ptr<CHaystackIndex> m_index;
    // Needles waiting to be appended; under the writer mutex.
    CBuffer m_staging;
    // The end of the last whole needle: where the next one goes, and the
    // limit of every read.
    ULONGLONG m_validSize = 0;
};

// Whether the multimap holds the pair (key, value).
bool MultimapHasPair(const std::multimap<UINT, UINT>& map, UINT key, UINT value);
