#include "qbclient/store/search/QBTASTermExtractor.h"

#include "qbclient/store/search/CjkScriptClass.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/search/NoteTextSource.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBTASWordAggregator.h"
#include "qbclient/store/search/QBTASWordScanner.h"

#include "qbclient/core/text/LatinLetterFolding.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

constexpr UINT kNameAid = 0;
constexpr UINT kTextAfl = TypedAttrAfl(0, atText);
constexpr UINT kUIntAfl = TypedAttrAfl(0, atUInt);

// The title prefix of a CJK title, and of any other title.
constexpr int kCjkTitlePrefixLength = 12;
constexpr int kTitlePrefixWords = 6;

bool HasSegmentedChar(const CString& text)
{
    return std::any_of(text.View().begin(), text.View().end(), [](char16_t unit) {
        return unit > 0x3000 && IsCjkSegmentedClass(GetCjkScriptClass(unit));
    });
}

}  // namespace

void NormalizeQuotes(CString& text)
{
    const int length = text.GetLength();
    char16_t* units = text.GetBuffer();
    for (int i = 0; i < length; ++i) {
        const char16_t unit = units[i];
        if (unit == 0x00AB || unit == 0x00BB || (unit >= 0x201C && unit <= 0x201F))
            units[i] = u'"';
        else if (unit >= 0x2018 && unit <= 0x201B)
            units[i] = u'\'';
    }
    text.ReleaseBuffer(length);
}

void CQBTASTermExtractor::Normalize(CString& text)
{
    if (text.IsEmpty())
        return;
    FoldLatinLettersInString(text);
    NormalizeQuotes(text);
    text = CString(winx::ToLower(text.View()));
}

CString CQBTASTermExtractor::TitlePrefix(const CString& title)
{
    if (HasSegmentedChar(title)) {
        int length = std::min(title.GetLength(), kCjkTitlePrefixLength);
        // Never end the prefix between the two halves of a surrogate pair.
        if (length < title.GetLength() && title[length - 1] >= 0xD800 && title[length - 1] <= 0xDBFF)
            --length;
        return title.Left(length);
    }
    CString prefix;
    int words = 0;
    int position = 0;
    const int length = title.GetLength();
    while (position < length && words < kTitlePrefixWords) {
        const int end = title.Find(u' ', position);
        const int pieceEnd = end < 0 ? length : end;
        if (pieceEnd > position) {
            if (words++ > 0)
                prefix.AppendChar(u' ');
            prefix.Append(title.GetString() + position, pieceEnd - position);
        }
        position = pieceEnd + 1;
    }
    return prefix;
}

void CQBTASTermExtractor::AppendRepeated(CString& buffer, std::u16string_view text, UINT count, char16_t separator)
{
    for (UINT i = 0; i < count; ++i) {
        buffer.AppendChar(separator);
        buffer.Append(text.data(), static_cast<int>(text.size()));
    }
    buffer.AppendChar(separator);
}

bool CQBTASTermExtractor::ExtractTerms(const char16_t* text, UINT length, CString& document, bool withTitle)
{
    CQBTASGramAggregator grams;
    CQBTASNEAggregator entities;
    CQBTASWordAggregator* const aggregators[] = {&grams, &entities};

    CQBTASWordScanner scanner(text, length);
    QBTASToken token;
    while (scanner.GetIndex() < scanner.GetLength()) {
        scanner.NextToken(token);
        if (token.length == 0 || scanner.IsUrlPart(token))
            continue;
        token.Analyze();
        for (CQBTASWordAggregator* aggregator : aggregators)
            aggregator->Process(token, document);
    }
    for (CQBTASWordAggregator* aggregator : aggregators)
        aggregator->Finish(document);

    if (withTitle) {
        if (!m_title.IsEmpty()) {
            Normalize(m_title);
            AppendRepeated(document, TitlePrefix(m_title).View(), kTitleWeight, kTasDocumentSeparator);
        }
        if (!m_secondText.IsEmpty()) {
            Normalize(m_secondText);
            AppendRepeated(document, m_secondText.View(), kTitleWeight, kTasDocumentSeparator);
        }
    }
    return true;
}

bool CQBTASTermExtractor::AddNoteFromPlainText(CItem& note, CString& document)
{
    m_title.Empty();
    m_secondText.Empty();
    if (CAttr* name = note.GetAttrs().FindByKey(kNameAid, kTextAfl))
        name->GetText(m_title);

    CString titleInput;
    AppendRepeated(titleInput, m_title.View(), 1, kTasDocumentSeparator);
    if (!ExtractTerms(titleInput.GetString(), static_cast<UINT>(titleInput.GetLength()), document, true))
        return false;
    AppendRepeated(document, u"", kTitleWeight, kTasDocumentSeparator);

    CAttr* plain = note.GetAttrs().FindByKey(m_base->Aid(AttrDict::CONTENT_PLAIN), kTextAfl);
    if (!plain)
        return true;
    CString text;
    plain->GetText(text);
    UINT length = static_cast<UINT>(text.GetLength());

    // The note's own text ends where the text recognised in its resources
    // begins; a count beyond the text stops at its end.
    if (CAttr* resourceIndex = note.GetAttrs().FindByKey(m_base->Aid(AttrDict::RESOURCE_INDEX), kUIntAfl)) {
        if (!resourceIndex->EnsureLoaded() || resourceIndex->GetSize() < sizeof(UINT))
            return false;
        const UINT ownLength = resourceIndex->GetUInt();
        if (ownLength == 0)
            return false;
        return ExtractTerms(text.GetString(), std::min(ownLength, length), document, false);
    }
    if (length == 0)
        return false;
    return ExtractTerms(text.GetString(), length, document, false);
}

bool CQBTASTermExtractor::CollectNoteText(CItem& note, CString& text)
{
    if (!m_noteText || !m_noteText->GetNoteText(note, text, false))
        return false;
    text.AppendChar(kTasDocumentSeparator);

    const UINT tagListAid = m_base->Aid(AttrDict::TAGSLIST);
    CString value;
    for (const auto& attr : note.GetAttrs()) {
        if (attr->GetType() != atText)
            continue;
        if (attr->GetAid() == kNameAid) {
            attr->GetText(value);
            AppendRepeated(text, value.View(), kTitleWeight, kTasDocumentSeparator);
            m_title = value;
        } else if (tagListAid != 0 && attr->GetAid() == tagListAid) {
            attr->GetText(value);
            AppendRepeated(text, value.View(), kTitleWeight, kTasDocumentSeparator);
            m_secondText += value;
            m_secondText.AppendChar(kTasDocumentSeparator);
        }
    }
    return true;
}

bool CQBTASTermExtractor::AddNoteFromContent(CItem& note, CString& document)
{
    m_title.Empty();
    m_secondText.Empty();
    CString collected;
    if (!CollectNoteText(note, collected) || collected.IsEmpty())
        return false;
    FoldLatinLettersInString(collected);
    NormalizeQuotes(collected);
    document.Preallocate(document.GetLength() + 3 * collected.GetLength());
    return ExtractTerms(collected.GetString(), static_cast<UINT>(collected.GetLength()), document, true);
}
