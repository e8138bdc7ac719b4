#pragma once
// The program-wide text objects built at start-up: the Unicode normaliser
// and the search stop-word set, read from the program's resource
// "SearchStopWords.txt".
//
// InitTextServices runs once from InitProgramStatics (after the registry,
// the options and the application object); TermTextServices releases what
// it built. Calling either twice does nothing the second time.

#include "platform/String.h"

#include <set>

void InitTextServices();
void TermTextServices();

// The name of the stop-word resource.
inline constexpr const char16_t* kSearchStopWordsResource = u"SearchStopWords.txt";

// The search stop words (empty before InitTextServices, or when the resource
// could not be read). Filled once at start-up and only read afterwards, so
// any thread may read it.
const std::set<CString>& GetSearchStopWords();
