// Fuzz target of the type-ahead text: the word scanner, the term document,
// the chat message text and the case folding, over arbitrary UTF-16 (lone
// surrogates, separators and mark-up included).
//
// Every token must lie inside the scanned text and the scanner must always
// move on; a crash, a sanitizer report or a broken rule is a finding.

#include "qbclient/store/search/FoldCase.h"
#include "qbclient/store/notedb/MessageText.h"
#include "qbclient/store/search/QBTASSuggestion.h"
#include "qbclient/store/search/QBTASTermExtractor.h"
#include "qbclient/store/search/QBTASWordScanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void CheckScanner(const std::u16string& text)
{
    CQBTASWordScanner scanner(text.data(), static_cast<UINT>(text.size()));
    QBTASToken token;
    std::vector<CQBTASSuggestion> candidates;
    while (scanner.GetIndex() < scanner.GetLength()) {
        const UINT before = scanner.GetIndex();
        scanner.NextToken(token);
        if (scanner.GetIndex() <= before && token.length != 0)
            std::abort();  // no progress
        if (token.length == 0)
            continue;
        if (token.start + token.length > text.size() || token.textPointer != text.data() + token.start)
            std::abort();
        scanner.IsUrlPart(token);
        token.Analyze();
        CQBTASSuggestion candidate;
        candidate.text = token.lowered;
        candidates.push_back(candidate);
    }
    std::vector<CString> out;
    SelectSuggestions(candidates, out, candidates.size() / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);

    CheckScanner(text);

    CQBTASTermExtractor extractor(nullptr);
    CString document;
    extractor.ExtractTerms(text.data(), static_cast<UINT>(text.size()), document, true);

    CString message;
    ExtractMessageText(CString(text), message);

    std::u16string folded(text.c_str());  // up to the first NUL
    std::vector<char16_t> room(folded.size() + 1);
    if (FoldCaseInto(folded.c_str(), room.data()) > folded.size())
        std::abort();
    return 0;
}
