#include "qbclient/app/base/intl/IntlController.h"

#include "platform/File.h"
#include "platform/Fonts.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/app/base/intl/SyncIntlResources.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/resources/ResString.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/resources/UILanguage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr const char16_t* kBuiltInLanguage = u"en-US";
constexpr const char16_t* kLibraryFolder = u"Intl/";
// Installed languages are listed by the main program's name whichever
// program asks.
constexpr const char16_t* kLibraryPattern = u"Coralink.*.dll";
constexpr int kLibraryPatternPrefixLength = 9;  // "Coralink."
constexpr const char16_t* kFallbackFont = u"Segoe UI";
// The longest face name the system's font enumeration takes.
constexpr int kMaxFaceNameLength = 31;

struct LanguageAlias {
    const char16_t* alias;
    const char16_t* language;
};
constexpr LanguageAlias kAliases[] = {
    {u"en", u"en-US"},
    {u"zh", u"zh-CN"},
};

// The language an alias stands for (compared without case), or null.
const char16_t* AliasedLanguage(const CString& code)
{
    for (const LanguageAlias& alias : kAliases)
        if (code.CompareNoCase(alias.alias) == 0)
            return alias.language;
    return nullptr;
}

bool IsBuiltInName(const CString& code)
{
    return code.CompareNoCase(u"English") == 0 || code.CompareNoCase(kBuiltInLanguage) == 0;
}

bool IsExistingFile(const CString& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFaceInstalled(const CString& face)
{
    return winx::IsFontFamilyInstalled(face.GetLength() > kMaxFaceNameLength ? face.Left(kMaxFaceNameLength) : face);
}

}  // namespace

CLanguageLibraries::CLanguageLibraries(CString programFolder, const CString& programFileName)
    : m_programFolder(std::move(programFolder)),
      m_libraryPrefix(programFileName.CompareNoCase(u"CoralinkTray.exe") == 0 ? u"CoralinkTray" : u"Coralink")
{
}

CLanguageLibraries CLanguageLibraries::ForRunningProgram()
{
    return CLanguageLibraries(Context::GetProgramFolder(), GetProgramFileName());
}

CString CLanguageLibraries::GetDefaultUILanguage() const
{
    CString language = GetUserInterfaceLanguage();
    if (!language.IsEmpty() && (IsLanguageAvailable(language) || NormalizeLanguage(language)))
        return language;
    return kBuiltInLanguage;
}

bool CLanguageLibraries::IsLanguageAvailable(const CString& code) const
{
    if (code == kBuiltInLanguage)
        return true;
    CString path;
    return FindLanguageLibrary(code, path);
}

bool CLanguageLibraries::NormalizeLanguage(CString& code) const
{
    if (const char16_t* language = AliasedLanguage(code)) {
        code = language;
        if (IsLanguageAvailable(code))
            return true;
    }
    const int hyphen = code.Find(u'-');
    const CString primary = hyphen < 0 ? code : code.Left(hyphen);
    if (const char16_t* language = AliasedLanguage(primary)) {
        if (IsLanguageAvailable(language)) {
            code = language;
            return true;
        }
    }
    return false;
}

bool CLanguageLibraries::FindLanguageLibrary(const CString& code, CString& path) const
{
    if (code.IsEmpty() || IsBuiltInName(code))
        return false;
    // A code is a file-name part: one that could name another folder is no
    // language.
    if (code.FindOneOf(u"/\\") >= 0 || code.Find(u"..") >= 0)
        return false;
    path = m_programFolder + kLibraryFolder + m_libraryPrefix + u"." + code + u".dll";
    return IsExistingFile(path);
}

CString CLanguageLibraries::GetLanguageLibraryPath(const CString& code) const
{
    CString path;
    FindLanguageLibrary(code, path);
    return path;
}

bool CLanguageLibraries::GetAvailableLanguages(std::vector<CString>& codes) const
{
    CFileFinder finder;
    const CString pattern = m_programFolder + kLibraryFolder + kLibraryPattern;
    for (bool found = finder.FindFile(pattern); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory())
            continue;
        CString name;
        finder.GetFileName(name);
        QB_LOG_DEBUG(u"CIntlController::GetAvailableLanguages: %s\n", name.GetString());
        CString code = name.Mid(kLibraryPatternPrefixLength);
        const int dot = code.ReverseFind(u'.');
        if (dot >= 0)
            code.Truncate(dot);
        codes.push_back(code);
    }
    std::sort(codes.begin(), codes.end(), [](const CString& a, const CString& b) { return a.Str() < b.Str(); });
    return !codes.empty();
}

CString GetDefaultUILanguage()
{
    return CLanguageLibraries::ForRunningProgram().GetDefaultUILanguage();
}

bool IsLanguageAvailable(const CString& code)
{
    return CLanguageLibraries::ForRunningProgram().IsLanguageAvailable(code);
}

bool NormalizeLanguage(CString& code)
{
    return CLanguageLibraries::ForRunningProgram().NormalizeLanguage(code);
}

bool FindLanguageLibrary(const CString& code, CString& path)
{
    return CLanguageLibraries::ForRunningProgram().FindLanguageLibrary(code, path);
}

CString GetLanguageLibraryPath(const CString& code)
{
    return CLanguageLibraries::ForRunningProgram().GetLanguageLibraryPath(code);
}

CString GetLanguageUIFont(const CString& code)
{
    if (code == u"ja-JP") {
        // The older Japanese face belonged to a system generation this
        // program never runs on.
        const CString face = u"Meiryo";
        return IsFaceInstalled(face) ? face : CString(kFallbackFont);
    }
    if (code == u"zh-CN" || code == u"zh-TW") {
        for (const char16_t* face : {u"微软雅黑", u"宋体"})
            if (IsFaceInstalled(face))
                return face;
        return kFallbackFont;
    }
    return kFallbackFont;
}

CString GetDefaultUIFont()
{
    return GetLanguageUIFont(GetDefaultUILanguage());
}

CIntlController::CIntlController()
{
    QB_LOG_DEBUG(u"CIntlController::ctor: %08x\n", qb::AddressForLog(this));
}

CIntlController::~CIntlController() = default;

bool CIntlController::GetAvailableLanguages(std::vector<CString>& codes) const
{
    return CLanguageLibraries::ForRunningProgram().GetAvailableLanguages(codes);
}

void CIntlController::AddReloadHandler(ReloadStage stage, std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_handlersLock);
    m_handlers.emplace_back(stage, std::move(handler));
}

void CIntlController::RunHandlers(ReloadStage stage)
{
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_handlersLock);
        for (const auto& [handlerStage, handler] : m_handlers)
            if (handlerStage == stage)
                handlers.push_back(handler);
    }
    for (const std::function<void()>& handler : handlers)
        handler();
}

void CIntlController::ReloadResources()
{
    RunHandlers(ReloadStage::CachedTexts);
    ProgramTexts().ReplaceFromLanguage([](UINT id) { return LoadResString(id); });
    if (qbsync::CSyncIntlResources* texts = CSingletonT<qbsync::CSyncIntlResources>::Instance())
        texts->LoadFromStringTable();
    RunHandlers(ReloadStage::XmlResources);
}
