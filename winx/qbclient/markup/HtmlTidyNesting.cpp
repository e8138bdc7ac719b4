#include "qbclient/markup/HtmlTidyNesting.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// Elements that never hold content.
constexpr std::array<std::string_view, 22> kVoidElements = {
    "area",  "base", "basefont", "bgsound", "br",   "col",      "command", "embed",
    "frame", "hr",   "img",      "input",   "isindex", "keygen", "link",   "meta",
    "param", "source", "track",  "wbr",     "qb-media", "qb-todo",
};

// Elements whose end tag may be left out and which Tidy closes at the next
// sibling, so counting them would make a page of unclosed paragraphs look
// deep. (Tidy nests unclosed caption, optgroup, rb, rp, rt and rtc
// elements instead: those are counted.)
constexpr std::array<std::string_view, 15> kOptionalEndElements = {
    "body", "colgroup", "dd", "dt", "head", "html", "li", "option", "p", "tbody", "td", "tfoot", "th", "thead", "tr",
};

// Elements whose content Tidy reads as text. (Tidy reads mark-up inside
// textarea, title and xmp: those are scanned like any other element.)
constexpr std::array<std::string_view, 2> kRawTextElements = {"script", "style"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' || c == '.';
}

class CNestingScanner {
public:
    CNestingScanner(std::string_view html, std::size_t limit) : m_html(html), m_limit(limit) {}

    bool Run(CHtmlNestingExcess& excess)
    {
        while (m_at < m_html.size()) {
            const std::size_t open = m_html.find('<', m_at);
            if (open == std::string_view::npos) {
                break;
            }
            Advance(open);
            if (!Tag()) {
                excess = m_excess;
                return false;
            }
        }
        return true;
    }

private:
    // Moves to `to`, counting the lines passed.
    void Advance(std::size_t to)
    {
        to = std::min(to, m_html.size());
        for (; m_at < to; ++m_at) {
            if (m_html[m_at] == '\n') {
                ++m_line;
                m_lineStart = m_at + 1;
            }
        }
    }

    // Moves past the next occurrence of `text`, or to the end.
    void SkipPast(std::string_view text)
    {
        const std::size_t found = m_html.find(text, m_at);
        Advance(found == std::string_view::npos ? m_html.size() : found + text.size());
    }

    // Moves past the '>' that ends a tag, stepping over quoted values.
    // True when the tag ended "/>".
    bool SkipTagRest()
    {
        char quote = 0;
        char previous = 0;
        while (m_at < m_html.size()) {
            const char c = m_html[m_at];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                Advance(m_at + 1);
                return previous == '/';
            }
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                previous = c;
            }
            Advance(m_at + 1);
        }
        return false;
    }

    std::string ReadName()
    {
        std::string name;
        while (m_at < m_html.size() && IsNameChar(m_html[m_at])) {
            name += LowerAscii(m_html[m_at]);
            Advance(m_at + 1);
        }
        return name;
    }

    // Moves to where Tidy ends the text of a raw-text element: the first
    // "</" followed by the element's name (in any case, whatever follows the
    // name); without one, the first "</" of any end tag; without that, the
    // end of the text. What follows is read as mark-up again.
    void SkipRawText(const std::string& name)
    {
        const std::string endTag = "</" + name;
        const std::size_t firstEndTag = m_html.find("</", m_at);
        // Once a search for the name's end tag failed, every later one
        // would: a page of many unclosed scripts is scanned once, not once
        // per script.
        std::size_t& noEndTagFrom = m_noEndTagFrom.try_emplace(name, std::string_view::npos).first->second;
        for (std::size_t open = m_at < noEndTagFrom ? firstEndTag : std::string_view::npos;
             open != std::string_view::npos; open = m_html.find("</", open + 2)) {
            bool matches = m_html.size() - open >= endTag.size();
            for (std::size_t i = 0; matches && i < endTag.size(); ++i) {
                matches = LowerAscii(m_html[open + i]) == endTag[i];
            }
            if (matches) {
                Advance(open);
                return;
            }
        }
        noEndTagFrom = std::min(noEndTagFrom, m_at);
        Advance(firstEndTag == std::string_view::npos ? m_html.size() : firstEndTag);
    }

    // At a '<'. False when the nesting went past the limit.
    bool Tag()
    {
        const std::size_t tagStart = m_at;
        const std::string_view rest = m_html.substr(m_at);
        if (rest.starts_with("<!--")) {
            Advance(m_at + 4);
            SkipPast("-->");
            return true;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            SkipPast(">");
            return true;
        }
        if (rest.starts_with("</")) {
            Advance(m_at + 2);
            if (m_at < m_html.size() && IsNameStart(m_html[m_at])) {
                CloseNearest(ReadName());
                SkipTagRest();
            }
            return true;
        }
        Advance(m_at + 1);
        if (m_at >= m_html.size() || !IsNameStart(m_html[m_at])) {
            return true;  // a '<' in text
        }
        const std::string name = ReadName();
        const bool selfClosed = SkipTagRest();
        if (IsOneOf(kRawTextElements, name)) {
            if (!selfClosed) {
                SkipRawText(name);
            }
            return true;
        }
        if (selfClosed || IsOneOf(kVoidElements, name) || IsOneOf(kOptionalEndElements, name)) {
            return true;
        }
        m_open.push_back(name);
        if (m_open.size() > m_limit) {
            m_excess.line = m_line;
            m_excess.column = static_cast<unsigned>(tagStart - m_lineStart + 1);
            return false;
        }
        return true;
    }

    void CloseNearest(const std::string& name)
    {
        const auto found = std::find(m_open.rbegin(), m_open.rend(), name);
        if (found != m_open.rend()) {
            m_open.erase(std::prev(found.base()), m_open.end());
        }
    }

    std::string_view m_html;
    std::size_t m_limit;
    std::size_t m_at = 0;
    unsigned m_line = 1;
    std::size_t m_lineStart = 0;
    std::vector<std::string> m_open;
    std::map<std::string, std::size_t> m_noEndTagFrom;  // per raw-text element
    CHtmlNestingExcess m_excess;
};

}  // namespace

bool CheckHtmlNesting(std::string_view html, std::size_t limit, CHtmlNestingExcess& excess)
{
    return CNestingScanner(html, limit).Run(excess);
}
