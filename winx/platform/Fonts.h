#pragma once
// Installed fonts, as the system's font enumeration sees them (fontconfig).
//
// Only fonts that are really installed count: the aliases that stand in for
// missing faces when text is drawn (a Windows face name mapped to a look-alike)
// do not make a face installed.

#include "platform/String.h"

namespace winx {

// True when an installed font has `family` among its family names (in any
// of the languages the font names itself in), compared without regard to
// case. An empty name is never installed.
bool IsFontFamilyInstalled(const CString& family);

// The family name of the first installed font that has `family` among its
// names (compared without regard to case), as the font spells it; empty
// when none is installed. Aliases do not count.
CString InstalledFontFamilyName(const CString& family);

}  // namespace winx
