// Fuzz target of the mail library's header fields: one field is cut out,
// tokenised and cooked (encoded words included), its parameters are looked
// up, and the input is also decoded as an encoded-word text on its own.

#include "mail/QBImaDLL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ImaInitialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const uint32_t flags : {0u, IMM_NOLEXLISTS | IMM_NORAWBODIES}) {
        unsigned used = 0;
        if (FLD* field = ImaCreateField(text.data(), static_cast<unsigned>(text.size()), flags, &used)) {
            if (used > text.size()) {
                std::abort();
            }
            ImaGetFieldAttrValue(field, "charset=");
            ImaGetFieldAttrValue(field, "boundary=");
            int created = 0;
            ImaGetLexicalList(field, &created);
            ImaDestroyField(field);
        }
    }
    // As a zero-terminated text, as fields hold them.
    const std::string terminated(text.c_str());
    std::string copy = terminated;
    char* decoded = ImaDecodeFieldString(copy.data());
    if (decoded && decoded != copy.data()) {
        ImaMemFree(decoded);
    }
    if (char* canonical = nullptr; LEX* list = ImaCreateLexicalList(terminated.c_str())) {
        canonical = ImaMakeCanonicalFieldBody(list);
        ImaDestroyLexicalList(list);
        ImaMemFree(canonical);
    }
    return 0;
}
