#include "qbclient/store/search/PorterStemmer.h"

#include <string>
#include <string_view>

namespace {

// One stemming: the word, k0 (always 0), k (its last unit) and j (the end of
// the part before a matched suffix). Every read checks its bounds.
class CStemming {
public:
    explicit CStemming(std::u16string& word) : m_b(word), m_k(static_cast<int>(word.size()) - 1) {}

    int Run()
    {
        if (m_k <= m_k0 + 1)
            return m_k;  // one or two letters
        Step1ab();
        if (m_k > m_k0) {
            Step1c();
            Step2();
            Step3();
            Step4();
            Step5();
        }
        return m_k;
    }

private:
    char16_t At(int i) const { return i >= 0 && i < static_cast<int>(m_b.size()) ? m_b[static_cast<size_t>(i)] : 0; }

    static bool IsVowel(char16_t ch) { return ch == u'a' || ch == u'e' || ch == u'i' || ch == u'o' || ch == u'u'; }

    // y is a consonant at the start of the word and after a vowel, a vowel
    // after a consonant; a run of y's alternates (walked back, not recursed).
    bool IsConsonant(int i) const
    {
        int flips = 0;
        while (At(i) == u'y' && i != m_k0) {
            ++flips;
            --i;
        }
        const bool consonant = At(i) == u'y' || !IsVowel(At(i));
        return flips % 2 == 0 ? consonant : !consonant;
    }

    // The number of vowel-consonant sequences between k0 and j.
    int Measure() const
    {
        int n = 0;
        int i = m_k0;
        for (;; ++i) {
            if (i > m_j)
                return n;
            if (!IsConsonant(i))
                break;
        }
        ++i;
        for (;;) {
            for (;; ++i) {
                if (i > m_j)
                    return n;
                if (IsConsonant(i))
                    break;
            }
            ++i;
            ++n;
            for (;; ++i) {
                if (i > m_j)
                    return n;
                if (!IsConsonant(i))
                    break;
            }
            ++i;
        }
    }

    bool VowelInStem() const
    {
        for (int i = m_k0; i <= m_j; ++i) {
            if (!IsConsonant(i))
                return true;
        }
        return false;
    }

    bool DoubleConsonant(int j) const
    {
        if (j < m_k0 + 1)
            return false;
        if (At(j) != At(j - 1))
            return false;
        return IsConsonant(j);
    }

    // consonant - vowel - consonant, the last not w, x or y: "hop", not "how".
    bool Cvc(int i) const
    {
        if (i < m_k0 + 2 || !IsConsonant(i) || IsConsonant(i - 1) || !IsConsonant(i - 2))
            return false;
        const char16_t ch = At(i);
        return ch != u'w' && ch != u'x' && ch != u'y';
    }

    // The word ends with `suffix` and at least one unit precedes it; sets j.
    bool Ends(std::u16string_view suffix)
    {
        const int length = static_cast<int>(suffix.size());
        if (length >= m_k - m_k0 + 1)
            return false;
        if (std::u16string_view(m_b).substr(static_cast<size_t>(m_k - length + 1), suffix.size()) != suffix)
            return false;
        m_j = m_k - length;
        return true;
    }

    // Writes `text` after j; the word then ends with it. Units past k stay
    // in the buffer until the end, as later measures may read them.
    void SetTo(std::u16string_view text)
    {
        const size_t at = static_cast<size_t>(m_j + 1);
        if (m_b.size() < at + text.size())
            m_b.resize(at + text.size());
        m_b.replace(at, text.size(), text);
        m_k = m_j + static_cast<int>(text.size());
    }

    void ReplaceIfMeasured(std::u16string_view text)
    {
        if (Measure() > 0)
            SetTo(text);
    }

    void Truncate(int k) { m_k = k; }

    // Plurals and -ed or -ing: caresses -> caress, ponies -> poni,
    // meeting -> meet, hopping -> hop, filing -> file.
    void Step1ab()
    {
        if (At(m_k) == u's') {
            if (Ends(u"sses"))
                Truncate(m_k - 2);
            else if (Ends(u"ies"))
                SetTo(u"i");
            else if (At(m_k - 1) != u's')
                Truncate(m_k - 1);
        }
        if (Ends(u"eed")) {
            if (Measure() > 0)
                Truncate(m_k - 1);
        } else if ((Ends(u"ed") || Ends(u"ing")) && VowelInStem()) {
            Truncate(m_j);
            if (Ends(u"at")) {
                SetTo(u"ate");
            } else if (Ends(u"bl")) {
                SetTo(u"ble");
            } else if (Ends(u"iz")) {
                SetTo(u"ize");
            } else if (DoubleConsonant(m_k)) {
                const char16_t ch = At(m_k);
                if (ch != u'l' && ch != u's' && ch != u'z')
                    Truncate(m_k - 1);
            } else {
                m_j = m_k;
                if (Measure() == 1 && Cvc(m_k))
                    SetTo(u"e");
            }
        }
    }

    // A final y after a vowel in the stem becomes i.
    void Step1c()
    {
        if (Ends(u"y") && VowelInStem())
            m_b[static_cast<size_t>(m_k)] = u'i';
    }

    struct Rule {
        std::u16string_view suffix;
        std::u16string_view replacement;
    };

    // The first rule whose suffix ends the word applies (when the stem
    // before it is measured); later rules are not tried.
    template <size_t N>
    void ApplyFirst(const Rule (&rules)[N])
    {
        for (const Rule& rule : rules) {
            if (Ends(rule.suffix)) {
                ReplaceIfMeasured(rule.replacement);
                return;
            }
        }
    }

    // Double suffixes to single ones: relational -> relate.
    void Step2()
    {
        static constexpr Rule kRules[] = {
            {u"ational", u"ate"}, {u"tional", u"tion"}, {u"enci", u"ence"},   {u"anci", u"ance"},
            {u"izer", u"ize"},    {u"bli", u"ble"},     {u"alli", u"al"},     {u"entli", u"ent"},
            {u"eli", u"e"},       {u"ousli", u"ous"},   {u"ization", u"ize"}, {u"ation", u"ate"},
            {u"ator", u"ate"},    {u"alism", u"al"},    {u"iveness", u"ive"}, {u"fulness", u"ful"},
            {u"ousness", u"ous"}, {u"aliti", u"al"},    {u"iviti", u"ive"},   {u"biliti", u"ble"},
            {u"logi", u"log"},
        };
        ApplyFirst(kRules);
    }

    // -ic-, -full, -ness and the like: hopeful -> hope.
    void Step3()
    {
        static constexpr Rule kRules[] = {
            {u"icate", u"ic"}, {u"ative", u""}, {u"alize", u"al"}, {u"iciti", u"ic"},
            {u"ical", u"ic"},  {u"ful", u""},   {u"ness", u""},
        };
        ApplyFirst(kRules);
    }

    // -ant, -ence and the like, from a stem of measure above 1.
    void Step4()
    {
        static constexpr std::u16string_view kSuffixes[] = {
            u"al", u"ance", u"ence", u"er",  u"ic",  u"able", u"ible", u"ant", u"ement", u"ment",
            u"ent", u"ion", u"ou",   u"ism", u"ate", u"iti",  u"ous",  u"ive", u"ize",
        };
        for (std::u16string_view suffix : kSuffixes) {
            if (!Ends(suffix))
                continue;
            if (suffix == u"ion" && At(m_j) != u's' && At(m_j) != u't')
                continue;  // -ion only after s or t
            if (Measure() > 1)
                Truncate(m_j);
            return;
        }
    }

    // A final -e, and -ll to -l, from long enough stems.
    void Step5()
    {
        m_j = m_k;
        if (At(m_k) == u'e') {
            const int measure = Measure();
            if (measure > 1 || (measure == 1 && !Cvc(m_k - 1)))
                Truncate(m_k - 1);
        }
        if (At(m_k) == u'l' && DoubleConsonant(m_k) && Measure() > 1)
            Truncate(m_k - 1);
    }

    std::u16string& m_b;
    int m_k0 = 0;
    int m_k;
    int m_j = 0;
};

}  // namespace

void CPorterStemmer::Stem(CString& word)
{
    std::u16string units = word.Str();
    const int last = CStemming(units).Run();
    units.resize(static_cast<size_t>(last + 1));
    word = CString(std::move(units));
}
