#pragma once
// CThemeController: the colour theme of the user interface.
//
// Themes come from an XML theme document: the one built into the program
// ("Themes.xml"; a file of that name beside the program replaces it),
// extended by the user theme file the option "UIThemeFile" names. Applying a
// theme flattens its nested colour groups into a map from dotted keys
// ("NavPane.Selection.focus") to colours, which the painting code reads.
// The option "UITheme" holds the chosen theme's id; a change of it
// ("uiTheme") takes effect at once.
//
// Document format: a root `Themes` with `Theme` children, each with an `id`,
// `DisplayName` elements (the first one's text is shown) and group elements
// of any name holding `Color` elements (`id`, `clr`) and nested groups. A
// `clr` is "#" and six hexadecimal digits (red, green, blue), or the key of
// a colour defined earlier in the same theme, whose value is copied (a key
// not defined yet gives black). The first definition of a key wins.
//
// Used on the user-interface thread only.

#include "platform/Gdi.h"
#include "platform/String.h"
#include "qbclient/app/base/options/OptionsController.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/xml/XMLDocument.h"

#include <map>
#include <set>
#include <vector>

class CXMLElement;

class CThemeController : public CSingletonT<CThemeController>, public IOptionsNotificationListener {
public:
    // Joins the options listeners and loads as Reload does.
    CThemeController();
    ~CThemeController();

    // Loads the documents and applies the chosen theme: "UITheme" when it
    // names one, else the theme "default", else the first one (and then
    // stores that id in "UITheme" without announcing a change). False when
    // no theme document loads (every colour is then 0) or it holds no theme.
    bool Reload();

    // The colour of the key in the applied theme; 0 when there is none.
    COLORREF GetColor(const char16_t* key) const;

    // Appends the id of every theme, in document order. False when the
    // document's root is not `Themes`; else true when the list is not empty.
    bool GetThemeIds(std::vector<CString>& ids) const;

    // The text of the theme's first `DisplayName`; false when there is no
    // such theme or element.
    bool GetThemeDisplayName(const char16_t* themeId, CString& name) const;

    // Applies the theme; when "UITheme" differs, stores the id there and
    // announces the change "uiTheme". False when there is no such theme.
    bool SelectTheme(const char16_t* themeId);

    // The id of the applied theme; empty when none is applied.
    const CString& GetCurrentThemeId() const { return m_currentThemeId; }

    // Writes the built-in theme document to "Themes.xml" on the desktop,
    // asking before it replaces a file there. The result of the write; false
    // when the user keeps the existing file.
    bool ExportThemes();

    // "uiTheme" among the changes selects the theme "UITheme" names.
    void OnOptionsChange(const std::set<CString>& changes) override;

private:
    CXMLElement* FindTheme(const char16_t* themeId) const;
    void ApplyTheme(const CXMLElement& theme);
    void WalkGroup(const CXMLElement& group, std::vector<CString>& path);
    void AddColor(const CXMLElement& color, const std::vector<CString>& path);
    void MergeUserThemeFile(CString path);

    CString m_currentThemeId;
    CXMLDocument m_document;
    std::map<CString, COLORREF> m_colors;
};
