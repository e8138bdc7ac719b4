#pragma once
// The interface language: which language the program starts in, where the
// library of a language lives, which languages are installed, the interface
// font that suits a language, and the reload of every text read from the
// resources once a language library became the resource source.
//
// English ("en-US") is built into the program. Every other language is a
// resource module in the "Intl" folder of the program's folder, named after
// the program and the language code: "Intl/Coralink.zh-CN.dll" (a resource
// module file, see platform/Resources.h; it carries the same string ids and
// XML resource names as the program). "English" in any case also names the
// built-in language. The aliases "en" and "zh" stand for "en-US" and
// "zh-CN".
//
// The user's preferred language comes from the system (core/UILanguage.h:
// LANGUAGE, LC_ALL, LC_MESSAGES, LANG).

#include "platform/String.h"

#include <functional>
#include <mutex>
#include <vector>

// The language libraries of one program folder. The free functions below
// use the running program's; tests give a folder of their own.
class CLanguageLibraries {
public:
    // `programFolder` ends with a separator; `programFileName` is the
    // program's file name ("Coralink.exe"), of which only "Coralink.exe" and
    // "CoralinkTray.exe" (any case) name their own libraries; any other
    // program uses the main program's.
    CLanguageLibraries(CString programFolder, const CString& programFileName);
    // The running program's folder (Context::GetProgramFolder) and file name
    // (GetProgramFileName of core/Paths.h).
    static CLanguageLibraries ForRunningProgram();

    // The system's language when it is available (itself or through an
    // alias), else "en-US".
    CString GetDefaultUILanguage() const;
    // Exactly "en-US", or a language whose library exists.
    bool IsLanguageAvailable(const CString& code) const;
    // Replaces an alias (the whole code, else the part before its first
    // hyphen) by its language; true when that language is available. A code
    // that is an alias itself is replaced even when its language is not
    // available.
    bool NormalizeLanguage(CString& code) const;
    // The library path of a code into `path` and whether that file exists (a
    // folder does not count); false with `path` untouched for an empty code
    // and for the built-in language.
    bool FindLanguageLibrary(const CString& code, CString& path) const;
    // The library path of a code; empty for the built-in language.
    CString GetLanguageLibraryPath(const CString& code) const;
    // Appends the code of every installed library ("Intl/Coralink.*.dll",
    // files only) to `codes`, then sorts the whole list by UTF-16 code
    // units. True when the list is not empty.
    bool GetAvailableLanguages(std::vector<CString>& codes) const;

    const CString& GetProgramFolder() const { return m_programFolder; }

private:
    CString m_programFolder;
    CString m_libraryPrefix;  // "Coralink" or "CoralinkTray"
};

// The running program's: see CLanguageLibraries.
CString GetDefaultUILanguage();
bool IsLanguageAvailable(const CString& code);
bool NormalizeLanguage(CString& code);
bool FindLanguageLibrary(const CString& code, CString& path);
CString GetLanguageLibraryPath(const CString& code);

// The interface font of a language (codes compare exactly): for "ja-JP"
// "Meiryo", for "zh-CN" and "zh-TW" "微软雅黑", else "宋体", each only when
// installed; "Segoe UI" otherwise (drawing substitutes a look-alike).
CString GetLanguageUIFont(const CString& code);
// The interface font of the default language.
CString GetDefaultUIFont();

// The process-wide language controller (a CSingletonT controller).
class CIntlController {
public:
    CIntlController();
    ~CIntlController();
    CIntlController(const CIntlController&) = delete;
    CIntlController& operator=(const CIntlController&) = delete;

    // The running program's installed languages; see
    // CLanguageLibraries::GetAvailableLanguages.
    bool GetAvailableLanguages(std::vector<CString>& codes) const;

    // When a reload handler runs: the cached texts (menus) first, the
    // controllers' XML resources last.
    enum class ReloadStage { CachedTexts, XmlResources };
    // Registered at start-up by the controllers above this library that keep
    // texts read from the resources; run in registration order within their
    // stage.
    void AddReloadHandler(ReloadStage stage, std::function<void()> handler);

    // After a language library became the resource source: resets the
    // cached texts, reloads the program-wide texts and the sync engine's
    // texts from the string table, then the controllers' XML resources.
    void ReloadResources();

private:
    void RunHandlers(ReloadStage stage);

    std::mutex m_handlersLock;
    std::vector<std::pair<ReloadStage, std::function<void()>>> m_handlers;
};
