#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <string>

namespace winx {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Fontconfig's configuration is loaded once and then only read; its
// look-ups are not meant to run on several threads at once while it loads.
std::mutex& FontconfigLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

bool IsFontFamilyInstalled(const CString& family)
{
    return !InstalledFontFamilyName(family).IsEmpty();
}

CString InstalledFontFamilyName(const CString& family)
{
    if (family.IsEmpty())
        return CString();
    const std::string name = family.ToUtf8();

    std::lock_guard<std::mutex> lock(FontconfigLock());
    if (!FcInit())
        return CString();
    // A listing (unlike a match) never substitutes another face: it holds
    // only fonts whose family names include this one. Fontconfig compares
    // family names without case.
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects)
        return CString();
    if (!FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())))
        return CString();
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts || fonts->nfont == 0)
        return CString();
    // The font's own spelling of the name asked for.
    FcChar8* found = nullptr;
    for (int i = 0; FcPatternGetString(fonts->fonts[0], FC_FAMILY, i, &found) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(name.c_str())) == 0)
            return CString(reinterpret_cast<const char*>(found));
    }
    return family;
}

}  // namespace winx
