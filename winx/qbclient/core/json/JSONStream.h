#pragma once
// IJSONStream: the character stream through which JSON text is written
// (CJSONValue::Write) and read (CJSONReader), and its four forms over the
// places where JSON text lives: a CString, a UTF-8 std::string, a CBuffer of
// encoded bytes and a file.
//
// A stream is built on the caller's stack for one read or one write. It
// borrows its target and never owns it (the file stream owns its file
// handle). Its flags word is the one of JSONValue.h: JSON_BOM makes the
// first write put a byte-order mark first (and is cleared once written),
// JSON_UTF16 makes a byte stream hold UTF-16LE instead of UTF-8.
//
// Reading starts by looking at the first units for a byte-order mark, which
// is skipped and, where it says so, switches the encoding. UTF-8 text that
// the decoder rejects ends the input at that point.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/json/JSONValue.h"

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <string>

class IJSONStream {
public:
    // Delivers up to `maxCount` UTF-16 units into `dest` and their count.
    // A character that decodes to a surrogate pair may make the count one
    // more than `maxCount`, so `dest` must have room for one more unit.
    // False, with a count of 0, when nothing is left.
    virtual bool Read(char16_t* dest, UINT maxCount, UINT& count) = 0;
    // Appends the units in the stream's encoding.
    virtual bool Write(const char16_t* units, UINT count) = 0;

protected:
    ~IJSONStream() = default;
};

// Over a CString, position in characters.
//
// Reading: a first unit U+FEFF is skipped. A first unit U+FFFE marks
// byte-swapped text: a stream over a writable string swaps every unit in
// place (the caller's string changes, its length ending at its first NUL
// unit); a read-only stream reads a swapped copy instead.
// Writing: a BOM is U+FEFF, written only into an empty string. A NUL unit
// written ends the text.
class CJSONStringStream final : public IJSONStream {
public:
    CJSONStringStream(CString& target, UINT flags);
    // Read-only: writes fail.
    CJSONStringStream(const CString& source, UINT flags);

    bool Read(char16_t* dest, UINT maxCount, UINT& count) override;
    bool Write(const char16_t* units, UINT count) override;

    UINT GetFlags() const { return m_flags; }

private:
    void SkipByteOrderMark();

    CString* m_target;
    const CString* m_source;
    CString m_swapped;  // the byte-swapped text of a read-only source
    UINT m_flags;
    int m_position = 0;
};

// Over a std::string of UTF-8 bytes, position in bytes. A first EF BB BF is
// skipped; a BOM is written only into an empty string.
class CJSONStdStringStream final : public IJSONStream {
public:
    CJSONStdStringStream(std::string& target, UINT flags) : m_target(&target), m_source(&target), m_flags(flags) {}
    // Read-only: writes fail.
    CJSONStdStringStream(const std::string& source, UINT flags) : m_source(&source), m_flags(flags) {}

    bool Read(char16_t* dest, UINT maxCount, UINT& count) override;
    bool Write(const char16_t* units, UINT count) override;

    UINT GetFlags() const { return m_flags; }

private:
    std::string* m_target = nullptr;
    const std::string* m_source;
    std::string m_utf8;  // the conversion of one write
    UINT m_flags;
    size_t m_position = 0;
};

// Over a CBuffer of encoded bytes, position in bytes.
//
// Reading decides the encoding at the start: FF FE is UTF-16LE; FE FF is
// UTF-16BE, which is byte-swapped in place into UTF-16LE (the caller's
// buffer changes); EF BB BF is UTF-8; anything else is what JSON_UTF16 says.
// Writing: UTF-16LE under JSON_UTF16 (a BOM FF FE whenever JSON_BOM is set),
// else UTF-8 (a BOM EF BB BF). A write fails when the buffer cannot grow.
class CJSONBufferStream final : public IJSONStream {
public:
    CJSONBufferStream(CBuffer& target, UINT flags) : m_target(target), m_flags(flags) {}

    bool Read(char16_t* dest, UINT maxCount, UINT& count) override;
    bool Write(const char16_t* units, UINT count) override;

    UINT GetFlags() const { return m_flags; }

private:
    void DetectEncoding();

    CBuffer& m_target;
    UINT m_flags;
    UINT m_position = 0;
};

// Over a file, which the stream opens and owns.
//
// Reading takes the whole file into a private buffer at the first read
// (regular files below 2 GiB only) and then reads it as CJSONBufferStream
// does; a file that cannot be sized or read ends the input at once.
//
// Writing goes to a new file beside the target, which takes the target's
// place only when Commit succeeds; a stream destroyed without a successful
// Commit removes it, so a failed write never leaves half a file behind.
class CJSONFileStream final : public IJSONStream {
public:
    explicit CJSONFileStream(UINT flags);
    ~CJSONFileStream();
    CJSONFileStream(const CJSONFileStream&) = delete;
    CJSONFileStream& operator=(const CJSONFileStream&) = delete;

    // Opens an existing regular file for reading (a folder, FIFO or device
    // is refused, so that a read never waits on one).
    bool Open(const CString& path);
    // Starts writing the file at `path`, which is created or, at Commit,
    // replaced (keeping its permission bits).
    bool Create(const CString& path);
    // Ends a write: the text reaches the disk and takes the target's place.
    bool Commit();

    bool Read(char16_t* dest, UINT maxCount, UINT& count) override;
    bool Write(const char16_t* units, UINT count) override;

    UINT GetFlags() const { return m_flags; }
    // The Win32 code of the last failure, for the caller's log line.
    DWORD GetLastError() const { return m_lastError; }

private:
    bool Load();
    bool WriteBytes(const void* bytes, size_t size);
    bool Fail();
    void Close();
    void Discard();

    winx::CHandle m_file;
    UINT m_flags;
    DWORD m_lastError = 0;
    bool m_loaded = false;
    CBuffer m_contents;                  // the whole file once read; the UTF-8 of one write
    CJSONBufferStream m_contentsStream;  // reads m_contents
    CString m_path;                      // the target of a write
    CString m_temporaryPath;             // where the write goes until Commit
};
