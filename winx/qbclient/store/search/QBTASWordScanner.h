#pragma once
// CQBTASWordScanner: cuts UTF-16 text into the word tokens of the type-ahead
// index.
//
// A token is a run of word characters (letters, digits, combining marks,
// "&" and "_"; a "&" or "-" between two word characters stays inside);
// Latin-script and Hangul words are whole tokens, while Han, Hiragana,
// Katakana and Bopomofo text, which is written without spaces, is cut into
// segments of at most 2 (Han, Bopomofo), 5 (Hiragana) or 15 (Katakana)
// characters, a Han single word or a Hiragana particle always standing
// alone. Leading and trailing "&" and "_" are trimmed, except from a lone
// "&", which is kept as a token of its own (it may join two names).
//
// The scanner reads the caller's text in place, never past its length, and
// never copies it: the text must outlive the scanner. A surrogate pair is
// one character; a lone surrogate is an ordinary non-word character.
//
//   CQBTASWordScanner scanner(text, length);
//   QBTASToken token;
//   while (scanner.GetIndex() < scanner.GetLength()) {
//       scanner.NextToken(token);
//       if (token.length > 0 && !scanner.IsUrlPart(token))
//           ...
//   }

#include "qbclient/store/search/QBTASToken.h"

#include "platform/Types.h"

class CQBTASWordScanner {
public:
    // The longest segments of the scripts that are cut.
    static constexpr UINT kMaxKatakanaSegment = 15;
    static constexpr UINT kMaxHiraganaSegment = 5;
    static constexpr UINT kMaxHanSegment = 2;

    CQBTASWordScanner(const char16_t* text, UINT length) : m_text(text), m_length(text ? length : 0) {}
    CQBTASWordScanner(const CQBTASWordScanner&) = delete;
    CQBTASWordScanner& operator=(const CQBTASWordScanner&) = delete;

    // Fills `token` with the next usable token: its positions and the marks
    // isCJK, phraseBreak, ampersandOnly and scriptClass (every other field
    // cleared). Length 0 when the text is exhausted.
    void NextToken(QBTASToken& token);

    // The token looks like a piece of a URL, a query string or a domain name
    // (it follows "&", "?", "/" or "=", or sits between two full stops) and
    // is better skipped.
    bool IsUrlPart(const QBTASToken& token) const;

    UINT GetIndex() const { return m_index; }
    UINT GetLength() const { return m_length; }

private:
    // The next run of word characters, untrimmed.
    void NextRawToken(QBTASToken& token);
    // Ends a Han, kana or Bopomofo token at its segment's end.
    void ScanCJK(QBTASToken& token);

    // The character at `index` (< m_length) and the units it takes.
    char32_t CharAt(UINT index, UINT& units) const;
    bool IsWordCharAt(UINT index) const;

    const char16_t* m_text;
    UINT m_length;
    UINT m_index = 0;
};
