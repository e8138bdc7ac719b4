#include "qbclient/app/base/links/DeepLink.h"

#include "qbclient/app/base/links/UrlExecutor.h"
#include "qbclient/core/net/Url.h"

#include <array>

namespace DeepLink {

namespace {

struct SchemeKind {
    const char16_t* scheme;
    int kind;
};

constexpr std::array<SchemeKind, 4> kSchemeKinds = {{
    {u"https", CDeepLink::kHttps},
    {u"quillbox", CDeepLink::kClientScheme},
    {u"coralink", CDeepLink::kClientScheme},
    {u"halvora", CDeepLink::kClientScheme},
}};

constexpr const char16_t* kParameterSpace = u" \t\r\n";

}  // namespace

CDeepLink::CDeepLink(const CString& text)
{
    Parse(text);
}

int CDeepLink::KindOfScheme(const CString& scheme)
{
    for (const SchemeKind& entry : kSchemeKinds) {
        if (scheme.CompareNoCase(entry.scheme) == 0)
            return entry.kind;
    }
    return kOtherScheme;
}

bool CDeepLink::Parse(const CString& text)
{
    if (text.IsEmpty())
        return false;
    *this = CDeepLink();

    // Split as the text stands: the path and the query keep their escapes.
    CUrlComponents components;
    if (!CrackUrl(text, components) || !CrackUrlPathAndQuery(text, components))
        return false;
    m_url = text;
    m_scheme = components.scheme;
    m_kind = KindOfScheme(m_scheme);
    m_host = components.host;
    m_path = components.path;
    m_extra = components.extra;
    ReadParameters();
    return true;
}

void CDeepLink::ReadParameters()
{
    CString rest = m_extra;
    if (!rest.IsEmpty() && rest[0] == u'?')
        rest = rest.Mid(1);
    while (!rest.IsEmpty()) {
        const int amp = rest.Find(u'&');
        const CString piece = amp < 0 ? rest : rest.Left(amp);
        rest = amp < 0 ? CString() : rest.Mid(amp + 1);
        if (piece.IsEmpty())
            continue;
        const int equals = piece.Find(u'=');
        CString name = equals < 0 ? piece : piece.Left(equals);
        CString value = equals < 0 ? CString() : piece.Mid(equals + 1);
        name.Trim(kParameterSpace);
        value.Trim(kParameterSpace);
        // A nameless parameter ends the reading; what was read stays.
        if (name.IsEmpty())
            break;
        m_parameters.emplace_back(std::move(name), std::move(value));
    }
}

CString CDeepLink::GetQueryValue(const CString& name) const
{
    if (name.IsEmpty())
        return CString();
    for (const auto& [parameter, value] : m_parameters) {
        if (parameter.CompareNoCase(name) == 0)
            return value;
    }
    return CString();
}

// ---------------------------------------------------------------------------

CDeepLinkManager::CDeepLinkManager() : m_executors(kBuiltInExecutorCount)
{
    m_executors[kUrlExecutor] = std::make_shared<CUrlExecutor>();
}

int CDeepLinkManager::Execute(const char16_t* text)
{
    if (!text || !*text)
        return kNoLink;
    return Dispatch(std::make_shared<CDeepLink>(CString(text)));
}

int CDeepLinkManager::Dispatch(const CDeepLinkPtr& link)
{
    if (!link)
        return kNoLink;
    std::vector<IDeepLinkExecutorPtr> executors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        executors = m_executors;
    }
    for (const IDeepLinkExecutorPtr& executor : executors) {
        if (!executor)
            continue;
        if (const int result = executor->Execute(link); result != kNotMine)
            return result;
    }
    return kNotMine;
}

bool CDeepLinkManager::AddExecutor(IDeepLinkExecutorPtr executor)
{
    if (!executor)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executors.push_back(std::move(executor));
    return true;
}

bool CDeepLinkManager::AddExecutor(BuiltInExecutor place, IDeepLinkExecutorPtr executor)
{
    if (!executor || place < 0 || place >= kBuiltInExecutorCount)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executors[static_cast<size_t>(place)] = std::move(executor);
    return true;
}

}  // namespace DeepLink
