#pragma once
// Language tags ("en-US") of the system's locales, and the user-interface
// language the user prefers. The language controller chooses the program's
// interface language with them; the service, the embedded pages and the
// search index are told the tags.

#include "platform/Locale.h"
#include "platform/String.h"

#include <vector>

// The preferred interface language: the first preferred language, else the
// tag of the default interface language, of the custom interface default, of
// the system locale, else "en-US".
CString GetUserInterfaceLanguage();

// The user's preferred interface languages, in the user's order; true when
// there is at least one.
bool GetPreferredUILanguages(std::vector<CString>& languages);

// "language-COUNTRY" of a locale identifier ("de-CH"); the language alone
// when the locale has no country; empty when it has neither.
CString GetLocaleTag(LCID locale);

// One item of locale information of a locale given by name; true when it
// was read.
bool GetLocaleInfoText(const char16_t* localeName, LCTYPE type, CString& out);
