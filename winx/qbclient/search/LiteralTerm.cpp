#include "qbclient/search/FtsFindNotes.h"
#include "qbclient/search/SearchSyntax.h"
#include "qbclient/search/SearchTerm.h"

#include "qbclient/store/search/NormalizeText.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/text/TextFormat.h"

#include <string>

namespace qbsearch {

namespace {

void AppendCodePoint(std::u16string& text, UINT codePoint)
{
    char16_t units[2] = {};
    const int count = EncodeUtf16(codePoint, units);
    text.append(units, static_cast<size_t>(count));
}

// The run of code points at the cursor that `belongs` accepts, advancing
// past it.
template <class Predicate>
CString TakeRun(const char16_t*& cursor, Predicate belongs)
{
    const char16_t* start = cursor;
    int units = 0;
    while (*cursor && belongs(PeekCodePoint(cursor, units)))
        cursor += units;
    return CString(std::u16string_view(start, static_cast<size_t>(cursor - start)));
}

bool IsCjkAlnum(UINT codePoint)
{
    return IsSearchCjk(codePoint) && IsSearchAlnum(codePoint);
}

bool IsWordAlnum(UINT codePoint)
{
    return IsSearchAlnum(codePoint) && !IsSearchCjk(codePoint);
}

}  // namespace

std::unique_ptr<CLiteralTerm> CLiteralTerm::Parse(const char16_t*& cursor, bool negated)
{
    auto term = std::make_unique<CLiteralTerm>(negated);
    const char16_t* start = cursor;
    if (*cursor == u'"')
        term->ParseQuotedLiteral(cursor);
    else
        term->ParseUnquoted(cursor);
    CString written(std::u16string_view(start, static_cast<size_t>(cursor - start)));
    term->m_strText = negated ? CString(u"-") + written : written;
    return term;
}

void CLiteralTerm::ParseUnquoted(const char16_t*& cursor)
{
    const char16_t* start = cursor;
    std::u16string text;
    bool severalParts = false;
    int units = 0;
    for (;;) {
        const UINT codePoint = PeekCodePoint(cursor, units);
        if (IsCjkAlnum(codePoint)) {
            CString run = TakeRun(cursor, IsCjkAlnum);
            NormalizeSearchString(run, kNormalizeFoldCase);
            if (!text.empty()) {
                text.push_back(u' ');
                severalParts = true;
            }
            bool first = true;
            int runUnits = 0;
            for (const char16_t* p = run.GetString(); *p; p += runUnits) {
                const UINT character = PeekCodePoint(p, runUnits);
                if (character == u' ')
                    continue;
                if (!first)
                    text.push_back(u' ');
                AppendCodePoint(text, character);
                first = false;
            }
            m_nFlags |= kTermCjk;
        } else {
            CString word = TakeRun(cursor, IsWordAlnum);
            NormalizeSearchString(word, kNormalizeFoldCase);
            if (!text.empty() && !word.IsEmpty()) {
                text.push_back(u' ');
                severalParts = true;
            }
            text += word.View();
            // Punctuation joins words: "e-mail" and "foo:bar" are two parts.
            while (*cursor) {
                const UINT next = PeekCodePoint(cursor, units);
                if (IsSearchAlnum(next) || IsSearchSpace(next))
                    break;
                cursor += units;
            }
            if (AtValueEnd(cursor) && cursor > start && cursor[-1] == u'*')
                --cursor;
        }
        if (text.empty())
            break;
        const UINT next = PeekCodePoint(cursor, units);
        if (*cursor && IsSearchAlnum(next))
            continue;
        if (*cursor == u'*') {
            ++cursor;
            m_bWildcard = true;
        } else if (severalParts) {
            m_bWildcard = true;
        } else if (IsStopWord(CString(text.c_str()))) {
            text.clear();
        }
        break;
    }
    m_strSearchText = CString(text.c_str());
}

void CLiteralTerm::ParseQuotedLiteral(const char16_t*& cursor)
{
    ++cursor;
    std::u16string text;
    bool previousCjk = false;
    int units = 0;
    while (*cursor && *cursor != u'"') {
        if (cursor[0] == u'\\' && cursor[1] == u'"') {
            text.push_back(u'"');
            cursor += 2;
            continue;
        }
        const UINT codePoint = PeekCodePoint(cursor, units);
        const bool cjk = IsSearchCjk(codePoint);
        if (!text.empty() && cjk != previousCjk)
            text.push_back(u' ');
        AppendCodePoint(text, codePoint);
        previousCjk = cjk;
        cursor += units;
    }
    if (*cursor == 0) {
        // Unterminated: the characters as they are.
        m_strSearchText = CString(text.c_str());
        return;
    }
    ++cursor;
    if (!text.empty() && text.back() == u'*') {
        text.pop_back();
        m_bWildcard = true;
    }
    CString words(text.c_str());
    NormalizeSearchString(words, 0);
    m_strSearchText = words;
}

bool CLiteralTerm::GetValueText(CString& text) const
{
    text = m_strSearchText;
    return !text.IsEmpty();
}

void CLiteralTerm::Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output)
{
    const std::string match = MakeFtsMatchText(m_strSearchText, m_bWildcard);
    if (match.empty())
        return;
    if (FtsFindNotes(*base, output, match, kFtsMaskAllText) && &candidates != &output)
        output.Intersect(candidates);
}

// ---- the base class ----

bool CSearchTerm::GetText(CString& text) const
{
    text = m_strText;
    return !text.IsEmpty();
}

bool CSearchTerm::GetValueText(CString& text) const
{
    text.Empty();
    return false;
}

bool CSearchTerm::GetDateSpec(SearchDateSpec&) const
{
    return false;
}

}  // namespace qbsearch
