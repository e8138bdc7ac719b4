#include "qbclient/app/base/identity/VersionInfo.h"

#include "platform/Folders.h"
#include "qbclient/core/diagnostics/Logger.h"

namespace {

constexpr int kMaxPathChars = 260;

}  // namespace

const CVerInfo& CVerInfo::Instance()
{
    static const CVerInfo info;
    return info;
}

CVerInfo::CVerInfo()
{
    Load();
}

void CVerInfo::Load()
{
    const CString path = winx::GetModuleFilePath();
    if (path.IsEmpty() || path.GetLength() >= kMaxPathChars)
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return;
    QB_LOG_DEBUG(u"CVerInfo::Load: '%s' cbVerInfo=%d\n", path.GetString(), static_cast<int>(size));
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data()))
        return;
    m_block = std::move(block);
    LPVOID fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(m_block.data(), u"\\", &fixed, &length) && fixed && length >= sizeof(VS_FIXEDFILEINFO))
        m_fixedInfo = static_cast<const VS_FIXEDFILEINFO*>(fixed);
}

bool CVerInfo::GetString(const char16_t* name, CString& out) const
{
    if (m_block.empty() || !name)
        return false;
    CString path = name;
    if (name[0] != u'\\')
        path.Format(u"\\StringFileInfo\\%04x%04x\\%s", m_language, m_codePage, name);
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_block.data(), path, &value, &length) || !value || length == 0)
        return false;
    const char16_t* text = static_cast<const char16_t*>(value);
    CString found(text, static_cast<int>(length));
    found.Truncate(static_cast<int>(winx::WideLength(found.GetString())));
    if (found.IsEmpty())
        return false;
    out = found;
    return true;
}
