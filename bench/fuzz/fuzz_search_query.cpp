// Fuzz target of the search language: the parser over arbitrary UTF-16
// (lone surrogates, quotes, backslashes, keywords and dates included), the
// query text it writes back, and the fts tokenizer over the same bytes as
// UTF-8.
//
// A query that parses must write back a text that parses again to the same
// text; the tokenizer's tokens must lie inside its input and move on. A
// crash, a sanitizer report or a broken rule is a finding.

#include "qbclient/search/Search.h"
#include "qbclient/store/search/FtsTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckTokenizer(const uint8_t* data, size_t size)
{
    const sqlite3_tokenizer_module* module = GetFtsTokenizerModule();
    sqlite3_tokenizer* tokenizer = nullptr;
    if (module->xCreate(0, nullptr, &tokenizer) != 0)
        return;
    tokenizer->pModule = module;
    sqlite3_tokenizer_cursor* cursor = nullptr;
    if (module->xOpen(tokenizer, reinterpret_cast<const char*>(data), static_cast<int>(size), &cursor) == 0) {
        cursor->pTokenizer = tokenizer;
        const char* token = nullptr;
        int bytes = 0, start = 0, end = 0, position = 0, previousEnd = 0, expected = 0;
        while (module->xNext(cursor, &token, &bytes, &start, &end, &position) == 0) {
            if (start < previousEnd || end <= start || end > static_cast<int>(size) || bytes <= 0 ||
                position != expected++)
                std::abort();
            previousEnd = end;
        }
        module->xClose(cursor);
    }
    module->xDestroy(tokenizer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckTokenizer(data, size);
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // The parser reads up to the first NUL, as the search box hands it over.
    CSearch search(nullptr);
    if (!search.Parse(text.c_str()))
        return 0;
    CString written;
    search.GetQueryText(written);
    CSearch again(nullptr);
    if (!again.Parse(written.GetString()))
        std::abort();
    CString rewritten;
    again.GetQueryText(rewritten);
    if (rewritten.View() != written.View())
        std::abort();
    return 0;
}
