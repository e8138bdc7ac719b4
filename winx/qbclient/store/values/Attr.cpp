#include "qbclient/store/values/Attr.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/DebugOutput.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/encoding/Utf8.h"
#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Room for the text of a dump line: at most this many characters of a TEXT value.
constexpr int kDumpTextLimit = 256;

template <class T>
T ReadLittleEndian(const BYTE* data, UINT size)
{
    T value{};
    if (data && size >= sizeof(T)) {
        std::memcpy(&value, data, sizeof(T));
    }
    return value;
}

// The size of the text without its trailing NUL bytes.
UINT TextLength(const BYTE* data, UINT size)
{
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return size;
}

UINT UidCount(const CBuffer& buffer)
{
    return buffer.GetSize() / sizeof(UINT);
}

UINT UidAt(const CBuffer& buffer, UINT position)
{
    return ReadLittleEndian<UINT>(buffer.GetData() + position * sizeof(UINT), sizeof(UINT));
}

// The first position whose uid is not below `uid`.
UINT LowerBound(const CBuffer& buffer, UINT uid)
{
    UINT low = 0;
    UINT high = UidCount(buffer);
    while (low < high) {
        const UINT middle = low + (high - low) / 2;
        if (UidAt(buffer, middle) < uid) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

// ---- Flag words and status ----

UINT ReciprocalAfl(UINT afl)
{
    const UINT swapped = ((afl & FLINK) << 1) | ((afl & BLINK) >> 1) | ((afl & MULTI) << 1) | ((afl & REVMULTI) >> 1);
    return (afl & ~(FLINK | BLINK | MULTI | REVMULTI)) | swapped;
}

CString StatusName(int status)
{
    switch (status) {
    case asInvalid:
        return u"asInvalid";
    case asCreated:
        return u"asCreated";
    case asUpdated:
        return u"asUpdated";
    case asLoaded:
        return u"asLoaded";
    case asMemOnly:
        return u"asMemOnly";
    default: {
        CString text;
        text.Format(u"attrStatus:%d", status);
        return text;
    }
    }
}

// ---- Factory ----

std::unique_ptr<CAttr> CreateAttr(UINT aid, UINT afl, UINT csn, const void* data, UINT size)
{
    std::unique_ptr<CAttr> attr;
    switch (AttrTypeOf(afl)) {
    case atLink:
        attr.reset(new (std::nothrow) CLinkAttr(aid, afl, csn));
        break;
    case atUInt:
        attr.reset(new (std::nothrow) CUIntAttr(aid, afl, csn));
        break;
    case atText:
        attr.reset(new (std::nothrow) CTextAttr(aid, afl, csn));
        break;
    case atDate:
        attr.reset(new (std::nothrow) CDateAttr(aid, afl, csn));
        break;
    case atBlob:
        attr.reset(new (std::nothrow) CBlobAttr(aid, afl, csn));
        break;
    case atGuid:
        attr.reset(new (std::nothrow) CGuidAttr(aid, afl, csn));
        break;
    case atLong:
        attr.reset(new (std::nothrow) CLongAttr(aid, afl, csn));
        break;
    default:
        CBaseLastError::SetError(BaseError::INVALID_ATTR_TYPE);
        return nullptr;
    }
    if (!attr || (data && size && !attr->m_value.SetBytes(data, size))) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return attr;
}

// ---- Lazy reading ----

bool CAttr::ReadLazyValue()
{
    CBase* store = m_owner ? m_owner->GetStore() : nullptr;
    if (!store) {
        return false;
    }
    // While the read runs the value counts as changed; whatever the outcome
    // it is a loaded value again afterwards, so that a failed read never
    // leads the item's save to write the empty bytes over the stored ones.
    m_status = asUpdated;
    const bool read = store->GetAttrData(m_owner->GetUid(), m_aid, m_afl, m_value);
    m_status = asLoaded;
    if (!read) {
        m_value.SetSize(0);
    }
    return read;
}

bool CAttr::EnsureLoaded()
{
    if (!IsLazy() || ReadLazyValue())
        return true;
    if (CBaseLastError::GetError() == BaseError::NONE)
        CBaseLastError::SetError(BaseError::ATTR_NOT_FOUND);
    return false;
}

// ---- What the value was based on ----

bool CAttr::KeepStoredBase()
{
    if (m_baseKept || (m_status != asLoaded && m_status != asMemOnly)) {
        return true;
    }
    CBaseLastErrorKeeper keep;  // a value changed whole needs no read of the old bytes
    m_baseStored = m_status == asLoaded && EnsureLoaded();
    if (m_baseStored) {
        m_base = m_value;
    }
    m_baseKept = true;
    return m_baseStored || m_status != asLoaded;
}

bool CAttr::GetStoredBase(CBuffer& bytes)
{
    if (m_baseKept) {
        bytes = m_base;
        return m_baseStored;
    }
    if (m_status != asLoaded || !EnsureLoaded()) {
        return false;
    }
    bytes = m_value;
    return true;
}

void CAttr::SetStoredBase(bool stored, const CBuffer& bytes)
{
    m_baseKept = true;
    m_baseStored = stored;
    m_base = stored ? bytes : CBuffer();
}

const BYTE* CAttr::GetData()
{
    if (IsLazy() && !ReadLazyValue()) {
        ItemExists();  // leaves ITEM_NOT_FOUND when the item is gone
    }
    return m_value.GetSize() ? m_value.GetData() : nullptr;
}

UINT CAttr::GetSize()
{
    GetData();
    return m_value.GetSize();
}

UINT CAttr::CopyDataTo(CBuffer& buffer)
{
    const BYTE* data = GetData();
    if (&buffer == &m_value)
        return m_value.GetSize();
    buffer.SetBytes(data, m_value.GetSize());
    return buffer.GetSize();
}

bool CAttr::ItemExists()
{
    CBase* store = m_owner ? m_owner->GetStore() : nullptr;
    GUID guid{};
    return store && store->GetItemGuid(m_owner->GetUid(), guid);
}

// ---- Typed reads ----

void CAttr::GetText(CString& out)
{
    out.Empty();
    const BYTE* data = GetData();
    AppendUtf8ToString(reinterpret_cast<const char*>(data), m_value.GetSize(), out);
}

void CAttr::GetTextA(std::string& out)
{
    const BYTE* data = GetData();
    if (!data) {
        out.clear();
        return;
    }
    out.assign(reinterpret_cast<const char*>(data), TextLength(data, m_value.GetSize()));
}

void CAttr::GetTextW(CBuffer& out)
{
    out.SetSize(0);
    const BYTE* data = GetData();
    const UINT length = TextLength(data, m_value.GetSize());
    if (Utf8ToWideText(reinterpret_cast<const char*>(data), length, out) == 0) {
        out.SetString(u"");
    }
}

UINT CAttr::GetUInt()
{
    // The lazy read must come before the size is taken.
    const BYTE* data = GetData();
    return ReadLittleEndian<UINT>(data, m_value.GetSize());
}

LONGLONG CAttr::GetLong()
{
    // The lazy read must come before the size is taken.
    const BYTE* data = GetData();
    return ReadLittleEndian<LONGLONG>(data, m_value.GetSize());
}

double CAttr::GetDate()
{
    // The lazy read must come before the size is taken.
    const BYTE* data = GetData();
    return ReadLittleEndian<double>(data, m_value.GetSize());
}

GUID CAttr::GetGuid()
{
    // The lazy read must come before the size is taken.
    const BYTE* data = GetData();
    return ReadLittleEndian<GUID>(data, m_value.GetSize());
}

// ---- Writing ----

void CAttr::SetStatus(int status)
{
    if (status == m_status || (m_status == asCreated && status == asUpdated)) {
        return;
    }
    m_status = status;
}

bool CAttr::SetBytes(const void* data, UINT size)
{
    MarkChanged();
    if (!data || size == 0) {
        m_value.SetSize(0);
        return true;
    }
    if (!m_value.SetBytes(data, size)) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

bool CAttr::SetTextA(const char* text)
{
    if (!text || !*text) {
        static constexpr char kEmpty = 0;
        return SetBytes(&kEmpty, 1);
    }
    return SetBytes(text, static_cast<UINT>(std::strlen(text) + 1));
}

bool CAttr::SetText(const char16_t* text)
{
    MarkChanged();
    m_value.SetSize(0);
    const UINT units = text ? static_cast<UINT>(std::char_traits<char16_t>::length(text)) : 0;
    // The units with their terminator, so that the NUL byte comes along.
    if (units > 0 && m_value.AppendUtf8(text, units + 1) > 0) {
        return true;
    }
    if (m_value.GetSize() > 0) {
        // The conversion stopped part way for want of memory: keep what came,
        // terminated.
        m_value.GetData()[m_value.GetSize() - 1] = 0;
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return false;
    }
    static constexpr BYTE kEmpty = 0;
    if (!m_value.Append(&kEmpty, 1) || units > 0) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

void CAttr::TakeBuffer(CBuffer& buffer)
{
    MarkChanged();
    m_value = std::move(buffer);
}

// ---- Binding ----

bool CAttr::BindData(CSQLiteStatement& statement, int index)
{
    const UINT size = GetSize();
    // A zero-length blob, not NULL: attrs.data is NOT NULL, and an empty
    // value is a value.
    const int rc = size ? sqlite3_bind_blob(statement.Get(), index, m_value.GetData(), static_cast<int>(size),
                                            SQLITE_TRANSIENT)
                        : sqlite3_bind_zeroblob(statement.Get(), index, 0);
    if (rc != SQLITE_OK) {
        statement.UpdateErrorText(false);
        return false;
    }
    return true;
}

bool BindIntParam(CSQLiteStatement& statement, int index, UINT value)
{
    if (BindUInt32(statement.Get(), index, value) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        return false;
    }
    return true;
}

// ---- Digest and order ----

void CAttr::ComputeMD5(CMd5& md5)
{
    md5.Compute(GetData(), m_value.GetSize());
}

void CTextAttr::ComputeMD5(CMd5& md5)
{
    const BYTE* data = GetData();
    md5.Compute(data, TextLength(data, Value().GetSize()));
}

AttrDigest CAttr::GetMD5()
{
    CMd5 md5;
    ComputeMD5(md5);
    AttrDigest digest;
    std::memcpy(digest.data(), md5.GetDigest(), digest.size());
    return digest;
}

bool CAttr::MatchesMD5(const BYTE* digest)
{
    return digest && std::memcmp(GetMD5().data(), digest, sizeof(AttrDigest)) == 0;
}

int CAttr::Compare(UINT aid, UINT afl) const
{
    if (m_aid != aid) {
        return m_aid > aid ? 1 : -1;
    }
    if (m_afl != afl) {
        return m_afl > afl ? 1 : -1;
    }
    return 0;
}

// ---- Dump ----

CString CAttr::DumpPrefix(const char16_t* kind) const
{
    CString line;
    line.Format(u"CAttr::Dump(%08X) %s aid=%u afl=%08x", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)),
                kind, m_aid, m_afl);
    return line;
}

void CAttr::WriteDumpLine(const CString& line)
{
    CBuffer text;
    text.SetString(line.GetString());
    text.EscapeControlChars();
    DebugOutput(reinterpret_cast<const char16_t*>(text.GetData()));
}

void CAttr::Dump()
{
    CString line = DumpPrefix(u"ATTR");
    line.AppendFormat(u" cb=%u %s\n", GetSize(), StatusName(m_status).GetString());
    WriteDumpLine(line);
}

void CBlobAttr::Dump()
{
    CString line = DumpPrefix(u"BLOB");
    line.AppendFormat(u" cb=%u %s\n", GetSize(), StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

void CUIntAttr::Dump()
{
    CString line = DumpPrefix(u"UINT");
    line.AppendFormat(u" %u %s\n", GetUInt(), StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

void CLongAttr::Dump()
{
    CString line = DumpPrefix(u"LONG");
    line.AppendFormat(u" %I64u %s\n", static_cast<ULONGLONG>(GetLong()), StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

void CTextAttr::Dump()
{
    CString text;
    GetText(text);
    CString line = DumpPrefix(u"TEXT");
    line.AppendFormat(u" \"%.*s\" %s\n", text.GetLength() < kDumpTextLimit ? text.GetLength() : kDumpTextLimit,
                      text.GetString(), StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

void CGuidAttr::Dump()
{
    CString guidText;
    FormatGuidInto(GetGuid(), guidText);
    CString line = DumpPrefix(u"GUID");
    line.AppendFormat(u" %s %s\n", guidText.GetString(), StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

void CDateAttr::Dump()
{
    const double date = GetDate();
    CString line = DumpPrefix(u"DATE");
    CDateTime fields;
    fields.FromDate(date);
    // Day 1 is 0001-01-01: anything before it is no date of the calendar.
    if (fields.year >= 1 && fields.month != 0) {
        CString dateText;
        FormatDateText(date, dateText);
        line.AppendFormat(u" %s", dateText.GetString());
    } else {
        line.AppendFormat(u" %f (INVALID DATE)", date);
    }
    line.AppendFormat(u" %s\n", StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

void CLinkAttr::Dump()
{
    CString line = DumpPrefix(u"LINK");
    static constexpr struct {
        UINT bit;
        const char16_t* name;
    } kLinkFlags[] = {{FLINK, u"FLINK"}, {BLINK, u"BLINK"}, {MULTI, u"MULTI"}, {REVMULTI, u"REVMULTI"}};
    for (const auto& flag : kLinkFlags) {
        if (GetAfl() & flag.bit) {
            line.AppendFormat(u" %s", flag.name);
        }
    }
    const UINT count = GetCount();
    for (UINT position = 0; position < count; ++position) {
        line.AppendFormat(u" %u", GetUidAt(position));
    }
    line.AppendFormat(u" %s\n", StatusName(GetStatus()).GetString());
    WriteDumpLine(line);
}

// ---- Link values ----

bool CLinkAttr::AddUid(UINT uid)
{
    if (!EnsureLoaded() || !KeepStoredBase()) {
        return false;
    }
    if (!UidArrayInsert(Value(), uid)) {
        return false;
    }
    SetStatus(asUpdated);
    return true;
}

bool CLinkAttr::RemoveUid(UINT uid)
{
    if (!EnsureLoaded() || !KeepStoredBase()) {
        return false;
    }
    if (!UidArrayRemove(Value(), uid)) {
        return false;
    }
    SetStatus(asUpdated);
    return true;
}

int CLinkAttr::FindUid(UINT uid)
{
    EnsureLoaded();
    return UidArrayFind(Value(), uid);
}

bool CLinkAttr::RemoveAt(int position)
{
    if (!EnsureLoaded() || !KeepStoredBase()) {
        return false;
    }
    if (!UidArrayRemoveAt(Value(), position)) {
        return false;
    }
    SetStatus(asUpdated);
    return true;
}

bool CLinkAttr::HasUid(UINT uid)
{
    EnsureLoaded();
    const UINT position = LowerBound(Value(), uid);
    return position < UidCount(Value()) && UidAt(Value(), position) == uid;
}

UINT CLinkAttr::GetCount()
{
    EnsureLoaded();
    return UidCount(Value());
}

bool CLinkAttr::IsEmpty()
{
    return GetCount() == 0;
}

UINT CLinkAttr::GetUidAt(UINT position)
{
    EnsureLoaded();
    return position < UidCount(Value()) ? UidAt(Value(), position) : 0;
}

// ---- Sorted uid arrays ----

bool UidArrayInsert(CBuffer& buffer, UINT uid)
{
    const UINT size = buffer.GetSize();
    // Room for as many uids again as the array holds, so that a run of
    // inserts reallocates seldom.
    if (!buffer.Reserve(size + sizeof(UINT)) && buffer.GetCapacity() - size < sizeof(UINT)) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        return false;
    }
    const UINT position = LowerBound(buffer, uid);
    const UINT count = UidCount(buffer);
    if (position < count && UidAt(buffer, position) == uid) {
        CBaseLastError::SetError(BaseError::LINK_ALREADY_EXISTS);
        return false;
    }
    // Any bytes past the last whole uid are dropped with the insert.
    buffer.SetSize(count * sizeof(UINT));
    buffer.GetWritePointer(sizeof(UINT));
    BYTE* at = buffer.GetData() + position * sizeof(UINT);
    std::memmove(at + sizeof(UINT), at, (count - position) * sizeof(UINT));
    std::memcpy(at, &uid, sizeof(UINT));
    return true;
}

int UidArrayFind(const CBuffer& buffer, UINT uid)
{
    const UINT position = LowerBound(buffer, uid);
    if (position < UidCount(buffer) && UidAt(buffer, position) == uid) {
        return static_cast<int>(position);
    }
    CBaseLastError::SetError(BaseError::LINK_NOT_FOUND);
    return -1;
}

bool UidArrayRemoveAt(CBuffer& buffer, int position)
{
    const UINT count = UidCount(buffer);
    if (position < 0 || static_cast<UINT>(position) >= count) {
        return false;
    }
    BYTE* at = buffer.GetData() + static_cast<UINT>(position) * sizeof(UINT);
    std::memmove(at, at + sizeof(UINT), (count - static_cast<UINT>(position) - 1) * sizeof(UINT));
    buffer.SetSize((count - 1) * sizeof(UINT));
    return true;
}

bool UidArrayRemove(CBuffer& buffer, UINT uid)
{
    const int position = UidArrayFind(buffer, uid);
    return position >= 0 && UidArrayRemoveAt(buffer, position);
}
