#include "qbclient/core/json/JSONValue.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace {

// Truncates toward zero. Beyond the range of T the nearest end is taken
// (converting such a double directly is undefined); a negative value read as
// an unsigned type wraps around through its 64-bit integer.
template <class T>
T TruncateNumber(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if constexpr (std::is_unsigned_v<T>) {
        if (value < 0) {
            if (value <= -kTwoTo63)
                return static_cast<T>(std::numeric_limits<std::int64_t>::min());
            return static_cast<T>(static_cast<std::int64_t>(value));
        }
    }
    // Both ends are compared as doubles: the maximum of a 64-bit type is not
    // representable, its double is one past it, hence ">=".
    constexpr double kMax = static_cast<double>(std::numeric_limits<T>::max());
    constexpr double kMin = static_cast<double>(std::numeric_limits<T>::min());
    if (value >= kMax)
        return std::numeric_limits<T>::max();
    if (value <= kMin)
        return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

// The first member whose key is not less than `key`. Members built in key
// order (most objects the program writes) find their place at the end
// without a search.
template <class Iterator>
Iterator LowerBoundByKey(Iterator begin, Iterator end, const CString& key)
{
    if (begin == end || CJSONKeyLess()(std::prev(end)->first, key))
        return end;
    return std::lower_bound(begin, end, key, [](const CJSONObject::Member& member, const CString& k) {
        return CJSONKeyLess()(member.first, k);
    });
}

}  // namespace

// ---- Scalars ----------------------------------------------------------------

std::unique_ptr<CJSONValue> CJSONString::Clone() const
{
    return std::make_unique<CJSONString>(m_value);
}

std::unique_ptr<CJSONValue> CJSONNumber::Clone() const
{
    return std::make_unique<CJSONNumber>(m_value);
}

std::unique_ptr<CJSONValue> CJSONBoolean::Clone() const
{
    return std::make_unique<CJSONBoolean>(m_value);
}

std::unique_ptr<CJSONValue> CJSONNull::Clone() const
{
    return std::make_unique<CJSONNull>();
}

// ---- Object -----------------------------------------------------------------

std::unique_ptr<CJSONValue> CJSONObject::Clone() const
{
    auto copy = std::make_unique<CJSONObject>();
    copy->CopyFrom(*this);
    return copy;
}

CJSONObject::Members::iterator CJSONObject::LowerBound(const CString& key)
{
    return LowerBoundByKey(m_members.begin(), m_members.end(), key);
}

CJSONObject::Members::const_iterator CJSONObject::Find(const CString& key) const
{
    const auto it = LowerBoundByKey(m_members.begin(), m_members.end(), key);
    return it != m_members.end() && it->first.Str() == key.Str() ? it : m_members.end();
}

void CJSONObject::Set(const CString& key, std::unique_ptr<CJSONValue> value)
{
    Set(CString(key), std::move(value));
}

void CJSONObject::Set(CString&& key, std::unique_ptr<CJSONValue> value)
{
    if (!value) {
        Remove(key);
        return;
    }
    const auto it = LowerBound(key);
    if (it != m_members.end() && it->first.Str() == key.Str()) {
        // The old value goes after the member holds the new one, so that a
        // key borrowed from the old value stays valid while it is compared.
        std::unique_ptr<CJSONValue> old = std::exchange(it->second, std::move(value));
        return;
    }
    m_members.emplace(it, std::move(key), std::move(value));
}

void CJSONObject::TakeParsedMembers(Members::iterator first, Members::iterator last)
{
    m_members.reserve(m_members.size() + static_cast<size_t>(last - first));
    std::move(first, last, std::back_inserter(m_members));
    const auto less = [](const Member& a, const Member& b) { return CJSONKeyLess()(a.first, b.first); };
    // Strictly ascending already: nothing to sort, no duplicates.
    if (std::adjacent_find(m_members.begin(), m_members.end(),
                           [&less](const Member& a, const Member& b) { return !less(a, b); }) == m_members.end())
        return;
    std::stable_sort(m_members.begin(), m_members.end(), less);
    // Of a run of equal keys the last one read is kept.
    auto kept = m_members.begin();
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        const auto next = std::next(it);
        if (next != m_members.end() && next->first.Str() == it->first.Str())
            continue;
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    m_members.erase(kept, m_members.end());
}

void CJSONObject::SetNumber(const CString& key, int value)
{
    Set(key, std::make_unique<CJSONNumber>(value));
}

void CJSONObject::SetUInt(const CString& key, UINT value)
{
    Set(key, std::make_unique<CJSONNumber>(value));
}

void CJSONObject::SetDouble(const CString& key, double value)
{
    Set(key, std::make_unique<CJSONNumber>(value));
}

void CJSONObject::SetString(const CString& key, const char16_t* value)
{
    Set(key, std::make_unique<CJSONString>(CString(value)));
}

void CJSONObject::AddString(const CString& key, const CString& value)
{
    Set(key, std::make_unique<CJSONString>(value));
}

void CJSONObject::SetBool(const CString& key, bool value)
{
    Set(key, std::make_unique<CJSONBoolean>(value));
}

CJSONObject* CJSONObject::AddObject(const CString& key)
{
    auto object = std::make_unique<CJSONObject>();
    CJSONObject* borrowed = object.get();
    Set(key, std::move(object));
    return borrowed;
}

CJSONArray* CJSONObject::AddArray(const CString& key)
{
    auto array = std::make_unique<CJSONArray>();
    CJSONArray* borrowed = array.get();
    Set(key, std::move(array));
    return borrowed;
}

const CJSONValue* CJSONObject::GetValue(const CString& key) const
{
    const auto it = Find(key);
    return it == m_members.end() ? nullptr : it->second.get();
}

const CJSONObject* CJSONObject::GetObject(const CString& key) const
{
    const CJSONValue* value = GetValue(key);
    return value && value->IsObject() ? static_cast<const CJSONObject*>(value) : nullptr;
}

const CJSONArray* CJSONObject::GetArray(const CString& key) const
{
    const CJSONValue* value = GetValue(key);
    return value && value->IsArray() ? static_cast<const CJSONArray*>(value) : nullptr;
}

CJSONValue* CJSONObject::GetValue(const CString& key)
{
    return const_cast<CJSONValue*>(std::as_const(*this).GetValue(key));
}

CJSONObject* CJSONObject::GetObject(const CString& key)
{
    return const_cast<CJSONObject*>(std::as_const(*this).GetObject(key));
}

CJSONArray* CJSONObject::GetArray(const CString& key)
{
    return const_cast<CJSONArray*>(std::as_const(*this).GetArray(key));
}

const CJSONNumber* CJSONObject::FindNumber(const CString& key) const
{
    const CJSONValue* value = GetValue(key);
    return value && value->IsNumber() ? static_cast<const CJSONNumber*>(value) : nullptr;
}

bool CJSONObject::GetString(const CString& key, CString& out) const
{
    const CJSONValue* value = GetValue(key);
    if (!value || !value->IsString())
        return false;
    out = static_cast<const CJSONString*>(value)->GetValue();
    return true;
}

CString CJSONObject::GetStringOrEmpty(const CString& key) const
{
    CString text;
    GetString(key, text);
    return text;
}

CString GetJsonStringOr(const CJSONObject& object, const CString& key, const CString& fallback)
{
    CString text;
    return object.GetString(key, text) ? text : fallback;
}

bool CJSONObject::GetInt(const CString& key, int& out) const
{
    const CJSONNumber* number = FindNumber(key);
    if (!number)
        return false;
    out = TruncateNumber<int>(number->GetValue());
    return true;
}

bool CJSONObject::GetUInt(const CString& key, UINT& out) const
{
    const CJSONNumber* number = FindNumber(key);
    if (!number)
        return false;
    out = TruncateNumber<UINT>(number->GetValue());
    return true;
}

bool CJSONObject::GetInt64(const CString& key, std::int64_t& out) const
{
    const CJSONNumber* number = FindNumber(key);
    if (!number)
        return false;
    out = TruncateNumber<std::int64_t>(number->GetValue());
    return true;
}

bool CJSONObject::GetUInt64(const CString& key, std::uint64_t& out) const
{
    const CJSONNumber* number = FindNumber(key);
    if (!number)
        return false;
    out = TruncateNumber<std::uint64_t>(number->GetValue());
    return true;
}

bool CJSONObject::GetDouble(const CString& key, double& out) const
{
    const CJSONNumber* number = FindNumber(key);
    if (!number)
        return false;
    out = number->GetValue();
    return true;
}

bool CJSONObject::GetBool(const CString& key, bool& out, bool acceptText) const
{
    const CJSONValue* value = GetValue(key);
    if (!value)
        return false;
    if (value->IsBoolean()) {
        out = static_cast<const CJSONBoolean*>(value)->GetValue();
        return true;
    }
    if (acceptText && value->IsString()) {
        const CString& text = static_cast<const CJSONString*>(value)->GetValue();
        if (text.CompareNoCase(u"true") == 0) {
            out = true;
            return true;
        }
        if (text.CompareNoCase(u"false") == 0) {
            out = false;
            return true;
        }
    }
    return false;
}

bool CJSONObject::Remove(const CString& key)
{
    const auto it = Find(key);
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    return true;
}

std::unique_ptr<CJSONValue> CJSONObject::Detach(const CString& key)
{
    const auto it = LowerBound(key);
    if (it == m_members.end() || it->first.Str() != key.Str())
        return nullptr;
    std::unique_ptr<CJSONValue> value = std::move(it->second);
    m_members.erase(it);
    return value;
}

void CJSONObject::Clear()
{
    m_members.clear();
}

void CJSONObject::CopyFrom(const CJSONObject& other)
{
    if (&other == this)
        return;
    // The copy is made before anything is deleted, so `other` may be a
    // member of this object.
    Members copy;
    copy.reserve(other.m_members.size());
    for (const auto& [key, value] : other.m_members)
        copy.emplace_back(key, value->Clone());
    m_members.swap(copy);
}

// ---- Array ------------------------------------------------------------------

std::unique_ptr<CJSONValue> CJSONArray::Clone() const
{
    auto copy = std::make_unique<CJSONArray>();
    copy->CopyFrom(*this);
    return copy;
}

void CJSONArray::Add(std::unique_ptr<CJSONValue> value)
{
    if (value)
        m_elements.push_back(std::move(value));
}

void CJSONArray::TakeParsedElements(Elements::iterator first, Elements::iterator last)
{
    m_elements.reserve(m_elements.size() + static_cast<size_t>(last - first));
    std::move(first, last, std::back_inserter(m_elements));
}

void CJSONArray::AddString(const char16_t* value)
{
    Add(std::make_unique<CJSONString>(CString(value)));
}

CJSONObject* CJSONArray::AddObject()
{
    auto object = std::make_unique<CJSONObject>();
    CJSONObject* borrowed = object.get();
    Add(std::move(object));
    return borrowed;
}

CJSONArray* CJSONArray::AddArray()
{
    auto array = std::make_unique<CJSONArray>();
    CJSONArray* borrowed = array.get();
    Add(std::move(array));
    return borrowed;
}

const CJSONValue* CJSONArray::At(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_elements[static_cast<size_t>(index)].get();
}

const CJSONObject* CJSONArray::GetObjectAt(int index) const
{
    const CJSONValue* value = At(index);
    return value && value->IsObject() ? static_cast<const CJSONObject*>(value) : nullptr;
}

CJSONObject* CJSONArray::GetObjectAt(int index)
{
    return const_cast<CJSONObject*>(std::as_const(*this).GetObjectAt(index));
}

bool CJSONArray::GetIntAt(int index, int& out) const
{
    const CJSONValue* value = At(index);
    if (!value)
        return false;
    out = value->IsNumber() ? TruncateNumber<int>(static_cast<const CJSONNumber*>(value)->GetValue()) : 0;
    return true;
}

bool CJSONArray::GetUIntAt(int index, UINT& out) const
{
    const CJSONValue* value = At(index);
    if (!value)
        return false;
    out = value->IsNumber() ? TruncateNumber<UINT>(static_cast<const CJSONNumber*>(value)->GetValue()) : 0;
    return true;
}

bool CJSONArray::GetInt64At(int index, std::int64_t& out) const
{
    const CJSONValue* value = At(index);
    if (!value || !value->IsNumber())
        return false;
    out = TruncateNumber<std::int64_t>(static_cast<const CJSONNumber*>(value)->GetValue());
    return true;
}

bool CJSONArray::GetStringAt(int index, CString& out) const
{
    const CJSONValue* value = At(index);
    if (!value)
        return false;
    if (value->IsString()) {
        out = static_cast<const CJSONString*>(value)->GetValue();
        return true;
    }
    out.Empty();
    return value->ToString(out, JSON_NO_INDENT | JSON_NO_NEWLINE);
}

void CJSONArray::Clear()
{
    m_elements.clear();
}

void CJSONArray::CopyFrom(const CJSONArray& other)
{
    if (&other == this)
        return;
    // The copy is made before anything is deleted, so `other` may be an
    // element of this array.
    Elements copy;
    copy.reserve(other.m_elements.size());
    for (const auto& value : other.m_elements)
        copy.push_back(value->Clone());
    m_elements.swap(copy);
}
