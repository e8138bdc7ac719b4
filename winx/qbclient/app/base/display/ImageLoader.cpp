#include "qbclient/app/base/display/ImageLoader.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/resources/ResourceData.h"

#include <pcre2posix.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char16_t* kLibraryFolder = u"HDPI/";
constexpr const char16_t* kLibraryPattern = u"Coralink.*.dll";
constexpr const char* kScalePattern = "Coralink.x(\\d+).dll";

// The loader whose images the resource-data hook answers.
std::atomic<CImageLoader*> g_hookedLoader{nullptr};

// The pattern that finds a module's scale, compiled once and kept for the
// rest of the run.
class CScalePattern {
public:
    CScalePattern() : m_compiled(regcomp(&m_regex, kScalePattern, REG_EXTENDED | REG_UTF) == 0) {}
    ~CScalePattern()
    {
        if (m_compiled)
            regfree(&m_regex);
    }
    CScalePattern(const CScalePattern&) = delete;
    CScalePattern& operator=(const CScalePattern&) = delete;

    // The first group's text; false without a match.
    bool Match(const std::string& text, std::string& group) const
    {
        std::array<regmatch_t, 2> matches{};
        if (!m_compiled || regexec(&m_regex, text.c_str(), matches.size(), matches.data(), 0) != 0 ||
            matches[1].rm_so < 0)
            return false;
        group = text.substr(static_cast<size_t>(matches[1].rm_so),
                            static_cast<size_t>(matches[1].rm_eo - matches[1].rm_so));
        return true;
    }

private:
    regex_t m_regex{};
    bool m_compiled;
};

const CScalePattern& ScalePattern()
{
    static const CScalePattern pattern;
    return pattern;
}

}  // namespace

CImageLoader::CImageLoader() : CImageLoader(Context::GetProgramFolder())
{
}

CImageLoader::CImageLoader(CString programFolder)
    : m_programFolder(std::move(programFolder)), m_imageExtensions{u".svg", u".png", u".jpg", u".gif"}
{
    QB_LOG_DEBUG(u"CImageLoader::ctor: %08x\n", qb::AddressForLog(this));
    Refresh();
}

CImageLoader::~CImageLoader()
{
    Shutdown();
}

void CImageLoader::Refresh()
{
    std::vector<CString> paths;
    GetAvailableImageDlls(paths);
    for (const CString& path : paths)
        AddScaleLibrary(path);
    if (const int wanted = DisplayScalePercent.load(); wanted != 0)
        SelectScale(wanted);
    g_hookedLoader.store(this);
    SetResourceDataHook(&CImageLoader::ImageHook);
}

bool CImageLoader::GetAvailableImageDlls(std::vector<CString>& paths) const
{
    CFileFinder finder;
    const CString pattern = m_programFolder + kLibraryFolder + kLibraryPattern;
    for (bool found = finder.FindFile(pattern); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory())
            continue;
        CString path;
        finder.GetFilePath(path);
        QB_LOG_DEBUG(u"CImageLoader::GetAvailableImageDlls: %s\n", path.GetString());
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end(), [](const CString& a, const CString& b) { return a.Str() < b.Str(); });
    return !paths.empty();
}

bool CImageLoader::AddScaleLibrary(const CString& path)
{
    std::string digits;
    if (!ScalePattern().Match(path.ToUtf8(), digits) || digits.empty())
        return false;
    int scale = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), scale);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    std::lock_guard lock(m_lock);
    m_scaleLibraries.emplace(scale, path);
    return true;
}

bool CImageLoader::HasScale(int scale) const
{
    std::lock_guard lock(m_lock);
    return m_scaleLibraries.count(scale) != 0;
}

bool CImageLoader::SelectScale(int wantedPercent)
{
    std::lock_guard lock(m_lock);
    int target = wantedPercent;
    if (m_scaleLibraries.count(wantedPercent) == 0) {
        target = 100;
        int bestDifference = std::abs(wantedPercent - 100);
        for (const auto& [scale, path] : m_scaleLibraries) {
            if (std::abs(wantedPercent - scale) < bestDifference) {
                target = scale;
                bestDifference = std::abs(wantedPercent - scale);
            }
        }
    }

    bool selected = true;
    if (target != m_currentScale) {
        if (target == 100) {
            SetLibrary(nullptr, 100);
        } else if (const HMODULE module = LoadLibraryExW(m_scaleLibraries[target], nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
            SetLibrary(module, target);
        } else {
            selected = false;
        }
    }
    DisplayScalePercent.store(m_currentScale != 0 ? m_currentScale : 100);
    return selected;
}

bool CImageLoader::LoadImage(CBuffer& buffer, const CString& imageName) const
{
    std::lock_guard lock(m_lock);
    if (!m_library)
        return false;
    const int dot = imageName.ReverseFind(u'.');
    if (dot < 0 || m_imageExtensions.count(imageName.Mid(dot)) == 0)
        return false;
    const void* data = nullptr;
    DWORD size = 0;
    if (!FindResourceData(m_library, imageName.Left(dot), imageName.Mid(dot + 1), data, size))
        return false;
    return buffer.SetBytes(data, size);
}

void CImageLoader::SetLibrary(HMODULE module, int scale)
{
    std::lock_guard lock(m_lock);
    if (m_library)
        FreeLibrary(m_library);
    m_library = module;
    m_currentScale = scale != 0 ? scale : 100;
}

void CImageLoader::Shutdown()
{
    CImageLoader* self = this;
    if (g_hookedLoader.compare_exchange_strong(self, nullptr))
        SetResourceDataHook(nullptr);
    SetLibrary(nullptr, 100);
}

int CImageLoader::GetCurrentScale() const
{
    std::lock_guard lock(m_lock);
    return m_currentScale;
}

bool CImageLoader::ImageHook(CBuffer& buffer, const char16_t* name, bool)
{
    CImageLoader* loader = g_hookedLoader.load();
    return loader && name && loader->LoadImage(buffer, name);
}
