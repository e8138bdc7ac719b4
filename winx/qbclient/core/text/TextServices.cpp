#include "qbclient/core/text/TextServices.h"

#include "qbclient/core/encoding/TextDecoding.h"
#include "qbclient/core/text/UnicodeNormalizer.h"

namespace {

bool g_initialized = false;

std::set<CString>& StopWords()
{
    static std::set<CString> words;
    return words;
}

}  // namespace

void InitTextServices()
{
    if (g_initialized)
        return;
    g_initialized = true;
    // Built now, so that no user pays for it later on another thread.
    CUnicodeNormalizer::Instance();
    // A missing resource leaves the set empty: search then keeps every word.
    LoadSearchStopWords(kSearchStopWordsResource, StopWords());
}

void TermTextServices()
{
    if (!g_initialized)
        return;
    StopWords().clear();
    g_initialized = false;
}

const std::set<CString>& GetSearchStopWords()
{
    return StopWords();
}
