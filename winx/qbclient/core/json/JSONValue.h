#pragma once
// The JSON value tree: the in-memory form of every JSON document the program
// reads (CJSONReader) or writes (CJSONValue::Write and its ToString,
// ToStdString and ToBuffer forms, JSONWriter.cpp).
//
// Ownership: a container owns its values. A value handed to Set or Add
// belongs to the container from then on and is deleted with it or when it is
// replaced; getters return borrowed pointers, valid until the member is
// replaced or removed or the container is deleted. A tree carries no lock:
// one thread uses it at a time.
//
// Object keys are unique and ordered by their UTF-16 code units compared one
// by one as unsigned numbers (case-sensitive; a prefix sorts first).
// Iteration and the written text follow that order, never the order of
// insertion.
//
// Numbers are doubles. The integer getters truncate toward zero; a value
// beyond the requested type's range gives the nearest end of that range
// (NaN gives 0), except that a negative value read as an unsigned type wraps
// around as its 64-bit integer would (-1 reads as 0xFFFFFFFF), the way the
// stored values of older versions were read back.

#include "qbclient/core/buffers/SmallBlockPool.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBuffer;
class IJSONStream;
class CJSONObject;
class CJSONArray;

// Write and stream flags: one word, given both to a stream and to
// CJSONValue::Write.
inline constexpr UINT JSON_NO_INDENT = 0x01;    // no indentation before this value
inline constexpr UINT JSON_NO_NEWLINE = 0x02;   // no line end after this value
inline constexpr UINT JSON_COMPACT = 0x04;      // no line ends, indentation or spaces around ":"
inline constexpr UINT JSON_ESCAPED = 0x08;      // quotes and escapes doubled, for embedding in a quoted string
inline constexpr UINT JSON_BOM = 0x10;          // a stream writes a byte-order mark first (then clears it)
inline constexpr UINT JSON_UTF16 = 0x20;        // a byte stream holds UTF-16LE instead of UTF-8

// Values are many and small in a parsed document: they come from the small
// block pool rather than the heap.
class CJSONValue : public CSmallBlockPooled {
public:
    virtual ~CJSONValue() = default;

    virtual bool IsString() const { return false; }
    virtual bool IsNumber() const { return false; }
    virtual bool IsObject() const { return false; }
    virtual bool IsArray() const { return false; }
    virtual bool IsBoolean() const { return false; }
    virtual bool IsNull() const { return false; }

    // A deep copy owned by the caller.
    virtual std::unique_ptr<CJSONValue> Clone() const = 0;

    // Writes the value as JSON text at nesting `level` (JSONWriter.cpp).
    // False as soon as a stream write fails; what was written before stays.
    virtual bool Write(IJSONStream& stream, UINT flags, int level) const = 0;

    // Write at level 0, appending to what the output already holds: as
    // UTF-16 text, as UTF-8 text, or as bytes (UTF-8, or UTF-16LE under
    // JSON_UTF16).
    [[nodiscard]] bool ToString(CString& out, UINT flags) const;
    [[nodiscard]] bool ToStdString(std::string& out, UINT flags) const;
    [[nodiscard]] bool ToBuffer(CBuffer& out, UINT flags) const;

protected:
    CJSONValue() = default;
    CJSONValue(const CJSONValue&) = default;
    CJSONValue& operator=(const CJSONValue&) = default;
};

class CJSONString final : public CJSONValue {
public:
    CJSONString() = default;
    explicit CJSONString(CString value) : m_value(std::move(value)) {}

    bool IsString() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override;
    bool Write(IJSONStream& stream, UINT flags, int level) const override;

    // The text; it may hold any code unit, NUL included.
    const CString& GetValue() const { return m_value; }
    void SetValue(CString value) { m_value = std::move(value); }

private:
    CString m_value;
};

class CJSONNumber final : public CJSONValue {
public:
    explicit CJSONNumber(double value = 0) : m_value(value) {}

    bool IsNumber() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override;
    bool Write(IJSONStream& stream, UINT flags, int level) const override;

    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }

private:
    double m_value;
};

class CJSONBoolean final : public CJSONValue {
public:
    explicit CJSONBoolean(bool value = false) : m_value(value) {}

    bool IsBoolean() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override;
    bool Write(IJSONStream& stream, UINT flags, int level) const override;

    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }

private:
    bool m_value;
};

class CJSONNull final : public CJSONValue {
public:
    bool IsNull() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override;
    bool Write(IJSONStream& stream, UINT flags, int level) const override;
};

// Orders keys by their code units as unsigned numbers, which is what
// std::u16string's comparison does (char16_t is unsigned).
struct CJSONKeyLess {
    bool operator()(const CString& a, const CString& b) const { return a.Str() < b.Str(); }
};

class CJSONObject final : public CJSONValue {
public:
    // Kept sorted by key in one vector: a parsed object costs one allocation
    // for all its members instead of one per member, and lookups and
    // iteration stay in contiguous memory.
    using Member = std::pair<CString, std::unique_ptr<CJSONValue>>;
    using Members = std::vector<Member>;

    CJSONObject() = default;
    CJSONObject(const CJSONObject&) = delete;
    CJSONObject& operator=(const CJSONObject&) = delete;

    bool IsObject() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override;
    bool Write(IJSONStream& stream, UINT flags, int level) const override;

    // Stores the value under the key, deleting a previous value of that key.
    // A null value removes the member instead, so that no member is ever
    // empty.
    void Set(const CString& key, std::unique_ptr<CJSONValue> value);
    void Set(CString&& key, std::unique_ptr<CJSONValue> value);
    void SetNumber(const CString& key, int value);
    void SetUInt(const CString& key, UINT value);
    void SetDouble(const CString& key, double value);
    // A new string copied from `value` (null gives the empty string).
    void SetString(const CString& key, const char16_t* value);
    // A new string holding `value`, NUL units included.
    void AddString(const CString& key, const CString& value);
    void SetBool(const CString& key, bool value);
    // Creates an empty container, stores it under the key (replacing any
    // value) and returns it, borrowed.
    CJSONObject* AddObject(const CString& key);
    CJSONArray* AddArray(const CString& key);

    // Null when the key is absent (or, for the typed forms, when the member
    // is of another kind).
    const CJSONValue* GetValue(const CString& key) const;
    const CJSONObject* GetObject(const CString& key) const;
    const CJSONArray* GetArray(const CString& key) const;
    CJSONValue* GetValue(const CString& key);
    CJSONObject* GetObject(const CString& key);
    CJSONArray* GetArray(const CString& key);

    // True only for a member of the matching kind; the output is left alone
    // otherwise. The integer forms truncate toward zero (see the top of this
    // file for values out of range).
    bool GetString(const CString& key, CString& out) const;
    CString GetStringOrEmpty(const CString& key) const;
    bool GetInt(const CString& key, int& out) const;
    bool GetUInt(const CString& key, UINT& out) const;
    bool GetInt64(const CString& key, std::int64_t& out) const;
    bool GetUInt64(const CString& key, std::uint64_t& out) const;
    bool GetDouble(const CString& key, double& out) const;
    // A boolean member gives its value; with `acceptText`, so does a string
    // member that is "true" or "false" in any case.
    bool GetBool(const CString& key, bool& out, bool acceptText = false) const;

    // Deletes the member's value and the member; false when absent.
    bool Remove(const CString& key);
    // Takes the member out without deleting its value, which the caller then
    // owns; null when absent.
    std::unique_ptr<CJSONValue> Detach(const CString& key);
    void Clear();
    // Makes this object a deep copy of `other` (nothing happens when `other`
    // is this object).
    void CopyFrom(const CJSONObject& other);

    // The members, in key order.
    int GetCount() const { return static_cast<int>(m_members.size()); }
    Members::const_iterator begin() const { return m_members.begin(); }
    Members::const_iterator end() const { return m_members.end(); }

private:
    friend class CJSONReader;

    const CJSONNumber* FindNumber(const CString& key) const;
    Members::const_iterator Find(const CString& key) const;
    Members::iterator LowerBound(const CString& key);
    // Takes the members of a whole object as they were read, moving them
    // out of `parsed`: sorted by key, and of equal keys the one read last
    // stays, as if each had been given to Set in turn.
    void TakeParsedMembers(Members::iterator first, Members::iterator last);

    Members m_members;
};

class CJSONArray final : public CJSONValue {
public:
    using Elements = std::vector<std::unique_ptr<CJSONValue>>;

    CJSONArray() = default;
    CJSONArray(const CJSONArray&) = delete;
    CJSONArray& operator=(const CJSONArray&) = delete;

    bool IsArray() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override;
    bool Write(IJSONStream& stream, UINT flags, int level) const override;

    // Appends at the end; a null value is not appended.
    void Add(std::unique_ptr<CJSONValue> value);
    // Appends a new string copied from `value` (null gives the empty string).
    void AddString(const char16_t* value);
    // Appends an empty container and returns it, borrowed.
    CJSONObject* AddObject();
    CJSONArray* AddArray();

    // Null past the end and for an element that is not an object.
    const CJSONObject* GetObjectAt(int index) const;
    CJSONObject* GetObjectAt(int index);
    // False past the end. A number gives its truncated value; an element of
    // any other kind gives 0 and true.
    bool GetIntAt(int index, int& out) const;
    bool GetUIntAt(int index, UINT& out) const;
    // False past the end and for an element that is not a number.
    bool GetInt64At(int index, std::int64_t& out) const;
    // False past the end. A string gives its text; any other element is
    // written into the emptied output as JSON text (JSON_NO_INDENT and
    // JSON_NO_NEWLINE at level 0).
    bool GetStringAt(int index, CString& out) const;

    void Clear();
    // Makes this array a deep copy of `other` (nothing happens when `other`
    // is this array).
    void CopyFrom(const CJSONArray& other);

    // The elements, in order.
    int GetCount() const { return static_cast<int>(m_elements.size()); }
    Elements::const_iterator begin() const { return m_elements.begin(); }
    Elements::const_iterator end() const { return m_elements.end(); }

private:
    friend class CJSONReader;

    // Takes the elements of a whole array as they were read, moving them.
    void TakeParsedElements(Elements::iterator first, Elements::iterator last);
    const CJSONValue* At(int index) const;

    Elements m_elements;
};

// The member's text when it is a JSON string, else `fallback`.
CString GetJsonStringOr(const CJSONObject& object, const CString& key, const CString& fallback);
