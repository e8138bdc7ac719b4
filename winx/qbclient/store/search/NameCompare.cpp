#include "qbclient/store/search/NameCompare.h"

#include "qbclient/core/text/NameComparison.h"

// The note database orders names exactly as every other list of names does.
int CompareNamesNatural(const char16_t* text1, int length1, const char16_t* text2, int length2)
{
    return CompareNamesDefault(text1, length1, text2, length2);
}
