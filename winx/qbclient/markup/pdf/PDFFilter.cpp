#include "qbclient/markup/pdf/PDFFilter.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/markup/pdf/PDFDocument.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"
#include "platform/Registry.h"

#include <cstdint>
#include <exception>
#include <iterator>

namespace {

constexpr char16_t kFilterKey[] = u"Software\\Halvora Tamsu\\Coralink\\PdfFilter";
constexpr REGSAM kFilterKeyAccess = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
// Registry texts are read with room for 32 characters.
constexpr int kMaxRegistryText = 32;

bool ReadShortString(const winx::CRegKey& key, const CString& name, CString& value)
{
    CString text;
    if (key.QueryStringValue(name.GetString(), text) != ERROR_SUCCESS || text.GetLength() > kMaxRegistryText)
        return false;
    value = text;
    return true;
}

DWORD ReadDword(const winx::CRegKey& key, const char16_t* name)
{
    DWORD value = 0;
    return key.QueryDWORDValue(name, value) == ERROR_SUCCESS ? value : 0;
}

UINT AccountUserId(CQBBase* base)
{
    return base ? base->GetUInt(base->GetBaseItemUid(), base->Aid(AttrDict::SYNC_USERID)) : 0;
}

}  // namespace

void CPdfFilterBlacklist::Load()
{
    winx::CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kFilterKey, kFilterKeyAccess) != ERROR_SUCCESS)
        return;
    const DWORD next = ReadDword(key, u"Next");
    for (DWORD i = 0; i < next; ++i) {
        CString name;
        name.Format(u"Blacklist%d", static_cast<int>(i));
        CString value;
        if (ReadShortString(key, name, value) && !value.IsEmpty())
            m_blocked.insert(value.Str());
    }
}

bool CPdfFilterBlacklist::IsBlocked(CQBBase* base, const CString& key)
{
    if (m_blocked.contains(key.Str()))
        return true;
    m_runningName.Format(u"Running%u", AccountUserId(base));
    winx::CRegKey registry;
    if (registry.Open(HKEY_CURRENT_USER, kFilterKey, kFilterKeyAccess) != ERROR_SUCCESS)
        return false;
    CString crashed;
    if (ReadShortString(registry, m_runningName, crashed)) {
        // The program ended while this document was being filtered.
        m_blocked.insert(crashed.Str());
        registry.DeleteValue(m_runningName.GetString());
        const DWORD next = ReadDword(registry, u"Next");
        CString name;
        name.Format(u"Blacklist%d", static_cast<int>(next));
        registry.SetStringValue(name.GetString(), crashed.GetString());
        registry.SetDWORDValue(u"Next", next + 1);
        if (crashed == key)
            return true;
    }
    return ReadDword(registry, u"IgnoreAll") != 0;
}

void CPdfFilterBlacklist::MarkRunning(const CString& key)
{
    winx::CRegKey registry;
    if (registry.Create(HKEY_CURRENT_USER, kFilterKey, kFilterKeyAccess) == ERROR_SUCCESS)
        registry.SetStringValue(m_runningName.GetString(), key.GetString());
}

void CPdfFilterBlacklist::ClearRunning()
{
    winx::CRegKey registry;
    if (!m_runningName.IsEmpty() && registry.Open(HKEY_CURRENT_USER, kFilterKey, kFilterKeyAccess) == ERROR_SUCCESS)
        registry.DeleteValue(m_runningName.GetString());
    m_runningName.Empty();
}

CPDFFilter::CPDFFilter()
{
    m_blacklist.Load();
    qbsync::SyncLogDebug(u"CPDFFilter::ctor: %08x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

CPDFFilter::~CPDFFilter()
{
    qbsync::SyncLogDebug(u"CPDFFilter::dtor: %08x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

CPDFFilter* CPDFFilter::Instance()
{
    return CSingletonT<CPDFFilter>::Instance();
}

bool CPDFFilter::GetText(CQBBase* base, const CBuffer& bytes, const CString& key, CString& out)
{
    if (bytes.IsEmpty())
        return false;
    if (!key.IsEmpty()) {
        std::lock_guard lock(m_cacheLock);
        if (const auto found = m_cacheIndex.find(key.Str()); found != m_cacheIndex.end()) {
            out += found->second->text;
            return true;
        }
    }
    std::lock_guard extraction(m_extractionLock);
    if (m_blacklist.IsBlocked(base, key))
        return false;
    m_blacklist.MarkRunning(key);
    CString text;
    const bool extracted = FilterGuarded(bytes, text);
    if (extracted) {
        if (!key.IsEmpty())
            AddToCache(key, text);
        out += text;
    }
    m_blacklist.ClearRunning();
    return extracted;
}

bool CPDFFilter::AppendPdfText(CQBBase& base, const CBuffer& data, const CString& key, CString& output)
{
    return GetText(&base, data, key, output);
}

bool CPDFFilter::FilterWorker(const CBuffer& bytes, CString& text)
{
    CBlockProfiler profiler(u"CPDFFilter::FilterWorker: executed in ", u"");
    const std::shared_ptr<CPDFDocument> document = CPDFDocument::Open(bytes.GetData(), bytes.GetSize());
    if (!document)
        return false;
    const DWORD start = ::GetTickCount();
    for (int page = 0; page < document->GetPageCount(); ++page) {
        if (::GetTickCount() - start > kBudgetMs)
            return false;
        CString pageText;
        if (!document->GetPageText(page, pageText))
            return false;
        text += pageText;
    }
    return true;
}

bool CPDFFilter::FilterGuarded(const CBuffer& bytes, CString& text)
{
    try {
        return FilterWorker(bytes, text);
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

void CPDFFilter::AddToCache(const CString& key, const CString& text)
{
    const size_t bytes = static_cast<size_t>(text.GetLength()) * sizeof(char16_t);
    std::lock_guard lock(m_cacheLock);
    if (m_cacheIndex.contains(key.Str()) || bytes > kCacheBytes)
        return;
    while (!m_cache.empty() && m_totalBytes + bytes > kCacheBytes) {
        m_totalBytes -= m_cache.front().bytes;
        m_cacheIndex.erase(m_cache.front().key);
        m_cache.pop_front();
    }
    m_cache.push_back({key.Str(), text, bytes});
    m_cacheIndex.emplace(key.Str(), std::prev(m_cache.end()));
    m_totalBytes += bytes;
}

bool CPDFFilter::IsCached(const CString& key)
{
    std::lock_guard lock(m_cacheLock);
    return m_cacheIndex.contains(key.Str());
}

void RegisterPdfTextFilter()
{
    if (CPDFFilter* filter = CPDFFilter::Instance())
        SetPdfTextFilter(filter);
}
