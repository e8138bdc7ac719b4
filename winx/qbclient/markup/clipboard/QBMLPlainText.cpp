#include "qbclient/markup/clipboard/QBMLPlainText.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLParserCallback.h"
#include "qbclient/markup/QBMLWriter.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include "platform/CodePage.h"
#include "platform/Error.h"

#include <cstring>
#include <vector>

namespace {

// Collects the text of a QBML note as the parser reports it.
class CQBMLPlainTextCollector : public CXMLParserCallback {
public:
    explicit CQBMLPlainTextCollector(CString& out) : m_out(out) {}

    bool OnStartElement(CXMLParser& parser) override
    {
        const std::u16string_view name = parser.GetToken();
        m_elements.emplace_back(name);
        if (name == u"qb-media" || name == u"qb-crypt")
            ++m_skipDepth;
        if (name == u"qb-todo")
            ++m_todoDepth;
        if (name == u"div") {
            if (m_afterOuterDiv)
                m_out += u"\r\n";
            m_divSeen = true;
        } else if (name == u"qb-todo") {
            m_checked = false;
        } else if (name == u"ol" || name == u"ul") {
            m_lists.push_back({name == u"ol", 0});
            m_out += u"\r\n";
        } else if (name == u"li" && !m_lists.empty()) {
            ListEntry& top = m_lists.back();
            ++top.counter;
            for (size_t n = 0; n < m_lists.size(); ++n)
                m_out += u'\t';
            if (top.ordered)
                m_out.AppendFormat(u"%u. ", top.counter);
            else
                m_out += u"* ";
        }
        return true;
    }

    bool OnAttributeName(CXMLParser& parser) override
    {
        if (m_todoDepth > 0)
            m_attribute = CString(parser.GetToken());
        return true;
    }

    bool OnAttributeValue(CXMLParser& parser) override
    {
        if (m_todoDepth > 0 && !m_elements.empty() && m_elements.back() == u"qb-todo" &&
            m_attribute == u"checked" && parser.GetToken() == u"true")
            m_checked = true;
        return true;
    }

    bool OnText(CXMLParser& parser) override
    {
        if (m_skipDepth == 0)
            m_out += CString(parser.GetToken());
        return true;
    }

    bool OnEndElement(CXMLParser&) override
    {
        if (m_elements.empty())
            return true;
        const CString name = m_elements.back();
        m_elements.pop_back();
        if ((name == u"qb-media" || name == u"qb-crypt") && m_skipDepth > 0)
            --m_skipDepth;
        if (name == u"qb-todo" && m_todoDepth > 0)
            --m_todoDepth;
        if (name == u"p" || name == u"pre") {
            m_out += u"\r\n";
        } else if (name == u"qb-todo") {
            m_out += m_checked ? u"[X] " : u"[ ] ";
        } else if (name == u"ol" || name == u"ul") {
            if (!m_lists.empty()) {
                m_lists.pop_back();
                if (m_lists.empty())
                    m_out += u"\r\n";
            }
        } else if (name == u"li") {
            if (!m_lists.empty())
                m_out += u"\r\n";
        } else if (name == u"div") {
            if (m_divSeen && !m_afterOuterDiv && !HasOpenDiv())
                m_afterOuterDiv = true;
        }
        return true;
    }

private:
    struct ListEntry {
        bool ordered;
        unsigned counter;
    };

    bool HasOpenDiv() const
    {
        for (const CString& element : m_elements) {
            if (element == u"div")
                return true;
        }
        return false;
    }

    CString& m_out;
    std::vector<CString> m_elements;
    CString m_attribute;
    unsigned m_skipDepth = 0;
    unsigned m_todoDepth = 0;
    bool m_checked = false;
    bool m_afterOuterDiv = false;
    bool m_divSeen = false;
    std::vector<ListEntry> m_lists;
};

bool IsStopControl(char16_t ch)
{
    return (ch >= 0x01 && ch <= 0x08) || ch == 0x0B || ch == 0x0C || (ch >= 0x0E && ch <= 0x1F);
}

bool IsSpaceLike(char16_t ch)
{
    return ch == u' ' || ch == u'\x3000';
}

}  // namespace

bool GetQBMLPlainText(const char* qbml, size_t length, CString& out)
{
    CString text;
    CQBMLPlainTextCollector collector(text);
    CXMLParser parser(&collector);
    parser.ParseUtf8(qbml, length);  // text before an error stays
    text.Replace(u'\x00A0', u' ');
    text.Replace(u"\r\n\n", u"\r\n");
    out += text;
    return !out.IsEmpty();
}

bool PlainTextToHtml(const char16_t* text, CString& out)
{
    if (!text || !*text)
        return false;
    for (const char16_t* at = text; *at;) {
        const char16_t ch = *at;
        if (ch == u'\t') {
            size_t run = 0;
            while (at[run] == u'\t')
                ++run;
            for (size_t n = 0; n + 1 < 5 * run; ++n)
                out += u'\x00A0';
            out += u' ';
            at += run;
        } else if (ch == u'\n') {
            out += u"<br/>";
            ++at;
        } else if (ch == u'\r') {
            out += u"<br/>";
            at += at[1] == u'\n' ? 2 : 1;
        } else if (IsSpaceLike(ch)) {
            size_t run = 0;
            while (IsSpaceLike(at[run]))
                ++run;
            for (size_t n = 0; n + 1 < run; ++n)
                out += u'\x00A0';
            out += u' ';
            at += run;
        } else if (IsStopControl(ch)) {
            return false;
        } else {
            AppendEscapedText(out, ch);
            ++at;
        }
    }
    return true;
}

bool CTextClipboardHelper::ConvertText(const CClipboardSnapshot& snapshot)
{
    const BYTE* data = nullptr;
    UINT size = 0;
    if (snapshot.GetFormatData(CF_UNICODETEXT, data, size)) {
        std::u16string text(size / sizeof(char16_t), u'\0');
        if (!text.empty())
            std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
        text.resize(std::u16string_view(text.c_str()).size());
        if (!text.empty()) {
            if (!m_asHtml) {
                m_out = CString(std::move(text));
                return true;
            }
            const CString before = m_out;
            if (PlainTextToHtml(text.c_str(), m_out))
                return true;
            m_out = before;
        }
    }
    if (!snapshot.GetFormatData(CF_TEXT, data, size) || size == 0)
        return false;
    // The ANSI code page is UTF-8 here, whatever locale the clipboard
    // names, so CF_LOCALE does not change how the bytes are read.
    const auto* bytes = reinterpret_cast<const char*>(data);
    const int count = static_cast<int>(strnlen(bytes, size));
    std::u16string text(static_cast<size_t>(count), u'\0');
    const int units = count ? ::MultiByteToWideChar(CP_ACP, 0, bytes, count, text.data(), count) : 0;
    if (units <= 0) {
        CString error;
        GetErrorText(error, ::GetLastError());
        QB_LOG_DEBUG(u"CTextClipboardHelper::ConvertText: MultiByteToWideChar() failed, error: %s\n",
                     error.GetString());
        return false;
    }
    text.resize(static_cast<size_t>(units));
    if (m_asHtml)
        return PlainTextToHtml(text.c_str(), m_out);
    m_out = CString(std::move(text));
    return true;
}
