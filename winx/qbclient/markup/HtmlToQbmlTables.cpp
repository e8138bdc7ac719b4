// The converter's tables: the elements removed with their content, the
// element handlers and the attribute fix-up rules, hung on the element
// table once per process.

#include "qbclient/markup/HtmlToQbml.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Sorted by code units, for the binary search below.
constexpr std::array<std::u16string_view, 13> kRemovedElements = {
    u"applet", u"button",   u"dir",    u"iframe", u"input",    u"menu",   u"optgroup",
    u"option", u"param",    u"script", u"select", u"style",    u"textarea",
};

struct CFixupRule {
    const char16_t* element;
    const char16_t* attribute;
    const char16_t* match;
    const char16_t* replacement;  // null: the attribute is removed
};

// In this order; for one element and attribute the rules apply in turn.
constexpr CFixupRule kFixupRules[] = {
    {u"qb-media", u"align", u"absmiddle", u"middle"},
    {u"qb-media", u"align", u"absbottom", u"bottom"},
    {u"img", u"align", u"absmiddle", u"middle"},
    {u"img", u"align", u"absbottom", u"bottom"},
    {u"table", u"align", u"justify", nullptr},
    {u"hr", u"align", u"justify", nullptr},
    {u"th", u"nowrap", u"yes", u"nowrap"},
    {u"td", u"nowrap", u"yes", u"nowrap"},
    {u"col", u"valign", u"center", u"middle"},
    {u"colgroup", u"valign", u"center", u"middle"},
    {u"tbody", u"valign", u"center", u"middle"},
    {u"td", u"valign", u"center", u"middle"},
    {u"tfoot", u"valign", u"center", u"middle"},
    {u"thead", u"valign", u"center", u"middle"},
    {u"tr", u"valign", u"center", u"middle"},
    {u"div", u"align", u"middle", u"center"},
    {u"h1", u"align", u"middle", u"center"},
    {u"h2", u"align", u"middle", u"center"},
    {u"h3", u"align", u"middle", u"center"},
    {u"h4", u"align", u"middle", u"center"},
    {u"h5", u"align", u"middle", u"center"},
    {u"h6", u"align", u"middle", u"center"},
    {u"p", u"align", u"middle", u"center"},
    {u"hr", u"noshade", u"true", u"noshade"},
};
static_assert(std::size(kFixupRules) == 24);

}  // namespace

bool CHTMLConvertor::IsRemovedElement(std::u16string_view name)
{
    return std::binary_search(kRemovedElements.begin(), kRemovedElements.end(), name);
}

void CHTMLConvertor::SetUpTables()
{
    static const bool ready = [] {
        CHTMLTag::BuildIndex();

        const struct {
            const char16_t* element;
            CHTMLTag::Handler handler;
        } handlers[] = {
            {u"address", &CHTMLConvertor::HandleAddress}, {u"center", &CHTMLConvertor::HandleCenter},
            {u"img", &CHTMLConvertor::HandleImage},       {u"table", &CHTMLConvertor::HandleTable},
            {u"ul", &CHTMLConvertor::HandleList},         {u"ol", &CHTMLConvertor::HandleList},
        };
        for (const auto& entry : handlers) {
            if (CHTMLTag* record = CHTMLTag::Find(entry.element)) {
                record->handler = entry.handler;
            }
        }

        for (const CFixupRule& rule : kFixupRules) {
            std::unique_ptr<CHTMLTag::CAttrFixup> fixup;
            if (rule.replacement) {
                fixup = std::make_unique<CHTMLTag::CReplaceAttrValue>(rule.match, rule.replacement);
            } else {
                fixup = std::make_unique<CHTMLTag::CRemoveAttrValue>(rule.match);
            }
            CHTMLTag::AddAttrFixup(rule.element, rule.attribute, std::move(fixup));
        }
        return true;
    }();
    (void)ready;
}
