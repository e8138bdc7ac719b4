#include "qbclient/core/text/UnicodeNormalizer.h"

#include "platform/Unicode.h"
#include "qbclient/core/text/AsciiFolding.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/encoding/WideText.h"

#include <string>

const CUnicodeNormalizer& CUnicodeNormalizer::Instance()
{
    static const CUnicodeNormalizer normalizer;
    return normalizer;
}

bool CUnicodeNormalizer::Normalize(CBuffer& buffer, NORM_FORM form) const
{
    if (!IsFormAvailable(form))
        return false;
    const CString text = GetWideText(buffer);
    std::u16string normalized;
    if (!winx::NormalizeNfkc(text.View(), normalized))
        return false;
    if (normalized == text.Str())
        return true;
    CBuffer output;
    if (!output.SetBytes(normalized.c_str(), static_cast<UINT>((normalized.size() + 1) * sizeof(char16_t))))
        return false;
    TakeWideText(buffer, output);
    return true;
}

bool NormalizeAndFold(CString& text, NORM_FORM form)
{
    CBuffer buffer;
    bool normalized = false;
    if (buffer.SetBytes(text.GetString(), static_cast<UINT>(text.GetLength() * sizeof(char16_t)))) {
        normalized = CUnicodeNormalizer::Instance().Normalize(buffer, form);
        if (normalized)
            text = GetWideText(buffer);
    }
    FoldStringToAscii(text);
    return normalized;
}
