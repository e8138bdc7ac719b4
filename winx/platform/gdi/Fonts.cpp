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
    if (family.IsEmpty())
        return false;
    const std::string name = family.ToUtf8();

    std::lock_guard<std::mutex> lock(FontconfigLock());
    if (!FcInit())
        return false;
    // A listing (unlike a match) never substitutes another face: it holds
    // only fonts whose family names include this one. Fontconfig compares
    // family names without case.
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects)
        return false;
    if (!FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())))
        return false;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    return fonts && fonts->nfont > 0;
}

}  // namespace winx
