#pragma once
// Attribute values: one row of the store's attrs table (uid, aid, afl, csn,
// data) and, while its item is loaded, one CAttr in the item's sorted
// attribute list.
//
// The low four bits of the flag word `afl` choose the value's type, and
// each type has one fixed layout of its bytes in attrs.data (all integers
// little-endian), which the store's SQL functions read as well:
//   LINK  strictly ascending 32-bit uids      UINT  4 bytes
//   TEXT  UTF-8 and one NUL byte               DATE  8-byte day number (double)
//   BLOB  raw bytes                            GUID  16 bytes, in-memory order
//   LONG  8 bytes
// A reader of a value shorter than its type's size gets zero (the null
// GUID, no link target).
//
// A link between two items is held on both sides: A holds B's uid under
// (aid, afl) and B holds A's uid under (aid, ReciprocalAfl(afl)).

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <bit>
#include <memory>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "attribute bytes are little-endian and are read and written in place");

class CBase;
class CMd5;
class CSQLiteStatement;

// ---- The flag word ----

enum AttrType : UINT {
    atLink = 0,
    atUInt = 1,
    atText = 2,
    atDate = 3,
    atBlob = 4,
    atGuid = 5,
    atLong = 6,
};

inline constexpr UINT AFL_TYPE_MASK = 0x0000000F;
inline constexpr UINT FLINK = 0x10;       // forward side of a link
inline constexpr UINT BLINK = 0x20;       // back side of a link
inline constexpr UINT MULTI = 0x40;       // this side may hold several targets
inline constexpr UINT REVMULTI = 0x80;    // the other side may hold several targets
inline constexpr UINT AFL_LOCAL_ONLY = 0x1000;  // stored with csn 0: never uploaded

inline constexpr UINT AttrTypeOf(UINT afl) { return afl & AFL_TYPE_MASK; }

// Swaps FLINK with BLINK and MULTI with REVMULTI; every other bit stays.
UINT ReciprocalAfl(UINT afl);

// ---- Status ----

enum AttrStatus : int {
    asInvalid = -1,  // not a usable value
    asCreated = 0,   // made in memory, not yet stored
    asUpdated = 1,   // changed since it was loaded
    asLoaded = 2,    // as read from the store; its bytes may not be read yet
    asMemOnly = 3,   // kept in memory only, never written
};

// "asCreated", ...; any other value as "attrStatus:%d".
CString StatusName(int status);

// ---- The owner ----

// What a value needs of the item that holds it: the store and the item's
// uid, to read its bytes lazily and to ask whether the item still exists.
class IAttrOwner {
public:
    virtual CBase* GetStore() const = 0;
    virtual UINT GetUid() const = 0;

protected:
    ~IAttrOwner() = default;
};

using AttrDigest = std::array<BYTE, 16>;

// ---- The values ----

class CAttr {
public:
    virtual ~CAttr() = default;
    CAttr(const CAttr&) = delete;
    CAttr& operator=(const CAttr&) = delete;

    // The MD5 digest of the value (TEXT: without its trailing NUL bytes).
    virtual AttrDigest GetMD5();
    virtual void ComputeMD5(CMd5& md5);
    virtual bool MatchesMD5(const BYTE* digest);
    // Orders this value's key against (aid, afl), both unsigned: -1, 0 or +1.
    virtual int Compare(UINT aid, UINT afl) const;
    // Writes the value to the debugger output.
    virtual void Dump();

    UINT GetAid() const { return m_aid; }
    UINT GetAfl() const { return m_afl; }
    UINT GetType() const { return AttrTypeOf(m_afl); }
    UINT GetCsn() const { return m_csn; }
    void SetCsn(UINT csn) { m_csn = csn; }
    int GetStatus() const { return m_status; }
    IAttrOwner* GetOwner() const { return m_owner; }
    void SetOwner(IAttrOwner* owner) { m_owner = owner; }

    // ---- reading (each reads a lazy value first) ----

    // The bytes; null for an empty value. When a lazy read fails the value
    // stays empty and ITEM_NOT_FOUND is left when the owner item is gone.
    const BYTE* GetData();
    UINT GetSize();
    // Reads a lazy value; false when that read failed.
    bool EnsureLoaded();

    // TEXT: the text up to the first NUL (invalid UTF-8 as U+FFFD); the
    // output is emptied first.
    void GetText(CString& out);
    // TEXT: the bytes without their trailing NUL bytes.
    void GetTextA(std::string& out);
    // TEXT: the converted text as wide text (emptied first).
    void GetTextW(CBuffer& out);

    // Replaces the buffer's content by the bytes and returns its new size;
    // the buffer is left empty when it cannot grow. Given the value's own
    // buffer it changes nothing.
    UINT CopyDataTo(CBuffer& buffer);

    // Typed reads: zero (the null GUID) for a value shorter than the type.
    UINT GetUInt();
    LONGLONG GetLong();
    double GetDate();
    GUID GetGuid();

    // ---- writing (each makes the status asUpdated unless it is asCreated) ----

    // A copy of the bytes; null or size 0 leaves the value empty.
    bool SetBytes(const void* data, UINT size);
    // The text and its NUL; null or empty stores the single NUL byte.
    bool SetTextA(const char* text);
    // The UTF-8 form and its NUL; null or empty stores the single NUL byte.
    bool SetText(const char16_t* text);
    // Takes over the buffer's block, leaving the buffer empty.
    void TakeBuffer(CBuffer& buffer);
    // No change when equal, nor from asCreated to asUpdated.
    void SetStatus(int status);

    // True when the value has an owner whose uid the store still has.
    bool ItemExists();

    // ---- what the value was based on ----
    // Another open of the file may change the same row while this value is
    // held; the item's save compares what the store holds then with what
    // this value was based on. True, with the bytes, when the store held the
    // value's row when the value was loaded (for a changed value: when it
    // was first changed); false when it held none (a value made in memory,
    // or a row that was gone by then).
    bool GetStoredBase(CBuffer& bytes);
    // Bases this value on what another one of the same key was based on: a
    // value that takes the place of a removed or replaced one.
    void SetStoredBase(bool stored, const CBuffer& bytes);

    // Binds the bytes as a blob parameter (an empty value as a zero-length
    // blob, never NULL); on an SQLite error records it on the statement and
    // returns false.
    bool BindData(CSQLiteStatement& statement, int index);

protected:
    CAttr(UINT aid, UINT afl, UINT csn) : m_aid(aid), m_afl(afl), m_csn(csn) {}

    // The start of the dump line: "CAttr::Dump(%08X) <kind> aid=%u afl=%08x".
    CString DumpPrefix(const char16_t* kind) const;
    // Escapes control characters and sends the line to the debugger.
    static void WriteDumpLine(const CString& line);

    CBuffer& Value() { return m_value; }
    // Remembers, before the first change of a loaded value, what it was
    // based on; false when a lazy value could not be read.
    bool KeepStoredBase();

private:
    // Reads the bytes of a value that was loaded without them.
    bool ReadLazyValue();
    bool IsLazy() const { return m_value.GetSize() == 0 && m_status == asLoaded; }
    void MarkChanged()
    {
        KeepStoredBase();
        SetStatus(asUpdated);
    }

    UINT m_aid;
    UINT m_afl;
    UINT m_csn;
    CBuffer m_value;
    int m_status = asCreated;
    IAttrOwner* m_owner = nullptr;
    // Set once the value knows what it was based on (GetStoredBase).
    bool m_baseKept = false;
    bool m_baseStored = false;
    CBuffer m_base;

    friend std::unique_ptr<CAttr> CreateAttr(UINT aid, UINT afl, UINT csn, const void* data, UINT size);
};

class CUIntAttr final : public CAttr {
public:
    void Dump() override;

private:
    using CAttr::CAttr;
    friend std::unique_ptr<CAttr> CreateAttr(UINT, UINT, UINT, const void*, UINT);
};

class CTextAttr final : public CAttr {
public:
    void ComputeMD5(CMd5& md5) override;
    void Dump() override;

private:
    using CAttr::CAttr;
    friend std::unique_ptr<CAttr> CreateAttr(UINT, UINT, UINT, const void*, UINT);
};

class CDateAttr final : public CAttr {
public:
    void Dump() override;

private:
    using CAttr::CAttr;
    friend std::unique_ptr<CAttr> CreateAttr(UINT, UINT, UINT, const void*, UINT);
};

class CBlobAttr final : public CAttr {
public:
    void Dump() override;

private:
    using CAttr::CAttr;
    friend std::unique_ptr<CAttr> CreateAttr(UINT, UINT, UINT, const void*, UINT);
};

class CGuidAttr final : public CAttr {
public:
    void Dump() override;

private:
    using CAttr::CAttr;
    friend std::unique_ptr<CAttr> CreateAttr(UINT, UINT, UINT, const void*, UINT);
};

class CLongAttr final : public CAttr {
public:
    void Dump() override;

private:
    using CAttr::CAttr;
    friend std::unique_ptr<CAttr> CreateAttr(UINT, UINT, UINT, const void*, UINT);
};

class CLinkAttr final : public CAttr {
public:
    // An empty link value; the type bits of `afl` are cleared.
    CLinkAttr(UINT aid, UINT afl, UINT csn) : CAttr(aid, afl & ~AFL_TYPE_MASK, csn) {}

    void Dump() override;

    // The changes below first read a lazy value; when that read fails they
    // change nothing and fail with the read's error (ATTR_NOT_FOUND when the
    // row is gone), since a value that was never read must not be written.
    // Inserts in order; false with LINK_ALREADY_EXISTS when it is there.
    bool AddUid(UINT uid);
    // False with LINK_NOT_FOUND when it is not there.
    bool RemoveUid(UINT uid);
    // The uid's position in the array, -1 with LINK_NOT_FOUND.
    int FindUid(UINT uid);
    // Removes the uid at a position FindUid gave; false outside the array.
    bool RemoveAt(int position);
    bool HasUid(UINT uid);
    UINT GetCount();
    bool IsEmpty();
    // The uid at a position below GetCount.
    UINT GetUidAt(UINT position);
};

// A new value of the class that the type bits of `afl` choose, status
// asCreated, no owner, holding a copy of the bytes when both the pointer
// and the size are non-zero. Null with INVALID_ATTR_TYPE for type codes 7
// to 15, or NOT_ENOUGH_MEMORY.
std::unique_ptr<CAttr> CreateAttr(UINT aid, UINT afl, UINT csn, const void* data, UINT size);

// Binds a 32-bit value as the store stores it; on an SQLite error records it
// on the statement and returns false.
bool BindIntParam(CSQLiteStatement& statement, int index, UINT value);

// ---- Sorted uid arrays (the bytes of link values) ----
// Each works on any buffer that holds strictly ascending 32-bit uids.

// False with LINK_ALREADY_EXISTS when the uid is there, NOT_ENOUGH_MEMORY
// when there is no room for it.
bool UidArrayInsert(CBuffer& buffer, UINT uid);
// False with LINK_NOT_FOUND when the uid is not there.
bool UidArrayRemove(CBuffer& buffer, UINT uid);
// False for a position outside the array.
bool UidArrayRemoveAt(CBuffer& buffer, int position);
// The uid's position, -1 with LINK_NOT_FOUND.
int UidArrayFind(const CBuffer& buffer, UINT uid);
