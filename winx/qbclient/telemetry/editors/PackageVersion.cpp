#include "qbclient/telemetry/editors/PackageVersion.h"

namespace {

DWORD ReadPiece(const CString& piece)
{
    int i = 0;
    while (i < piece.GetLength() && (piece[i] == u' ' || (piece[i] >= u'\t' && piece[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < piece.GetLength() && (piece[i] == u'+' || piece[i] == u'-'))
        negative = piece[i++] == u'-';
    unsigned long long value = 0;
    for (; i < piece.GetLength() && piece[i] >= u'0' && piece[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(piece[i] - u'0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFF;
    }
    const DWORD number = static_cast<DWORD>(value);
    return negative ? static_cast<DWORD>(0u - number) : number;
}

}  // namespace

void PackageVersion::Parse(const CString& text)
{
    *this = PackageVersion();
    int start = 0;
    for (int part = 0; part < 4 && start <= text.GetLength(); ++part) {
        int dot = text.Find(u'.', start);
        if (dot < 0)
            dot = text.GetLength();
        parts[part] = ReadPiece(text.Mid(start, dot - start));
        start = dot + 1;
    }
}
