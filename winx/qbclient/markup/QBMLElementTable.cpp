#include "qbclient/markup/QBMLElementTable.h"

#include "qbclient/core/xml/XMLElement.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace {

using CAttrDesc = CHTMLTag::CAttrDesc;
using AttrType = CHTMLTag::AttrType;
using DefaultKind = CHTMLTag::DefaultKind;
using ContentKind = CHTMLTag::ContentKind;

constexpr CAttrDesc Implied(const char16_t* name)
{
    return {name, AttrType::CData, nullptr, DefaultKind::Implied, nullptr};
}
constexpr CAttrDesc Required(const char16_t* name)
{
    return {name, AttrType::CData, nullptr, DefaultKind::Required, nullptr};
}
constexpr CAttrDesc Defaulted(const char16_t* name, const char16_t* value)
{
    return {name, AttrType::CData, nullptr, DefaultKind::Value, value};
}

constexpr const char16_t* kTrueFalse[] = {u"true", u"false", nullptr};

using Group = std::initializer_list<CAttrDesc>;

const Group kCommon = {Implied(u"style"), Implied(u"title"), Implied(u"lang"), Implied(u"xml:lang"),
                       Implied(u"dir")};
const Group kFocus = {Implied(u"accesskey"), Implied(u"tabindex")};
const Group kCellAlign = {Implied(u"align"), Implied(u"char"), Implied(u"charoff"), Implied(u"valign")};

// One attribute map from groups of descriptions.
CHTMLTag::AttributeMap Attributes(std::initializer_list<Group> groups)
{
    CHTMLTag::AttributeMap map;
    for (const Group& group : groups) {
        for (const CAttrDesc& attribute : group) {
            map.emplace(attribute.name, attribute);
        }
    }
    return map;
}

// The builders of the lists that several elements share; each record still
// gets a map of its own.
CHTMLTag::AttributeMap CommonOnly() { return Attributes({kCommon}); }
CHTMLTag::AttributeMap CommonAlign() { return Attributes({kCommon, {Implied(u"align")}}); }
CHTMLTag::AttributeMap CommonCite() { return Attributes({kCommon, {Implied(u"cite")}}); }
CHTMLTag::AttributeMap EditAttributes() { return Attributes({kCommon, {Implied(u"cite"), Implied(u"datetime")}}); }
CHTMLTag::AttributeMap ColumnAttributes()
{
    return Attributes({kCommon, kCellAlign, {Implied(u"span"), Implied(u"width")}});
}
CHTMLTag::AttributeMap RowGroupAttributes() { return Attributes({kCommon, kCellAlign}); }
CHTMLTag::AttributeMap CellAttributes()
{
    return Attributes({kCommon, kCellAlign,
                       {Implied(u"abbr"), Implied(u"rowspan"), Implied(u"colspan"), Implied(u"nowrap"),
                        Implied(u"bgcolor"), Implied(u"width"), Implied(u"height")}});
}

// The children of the ordinary elements: every id but that of qb-note.
constexpr int kNoteId = 26;
constexpr std::array<int, CHTMLTag::kRecordCount - 1> MakeFlowChildren()
{
    std::array<int, CHTMLTag::kRecordCount - 1> ids{};
    std::size_t next = 0;
    for (int id = 1; id <= static_cast<int>(CHTMLTag::kRecordCount); ++id) {
        if (id != kNoteId) {
            ids[next++] = id;
        }
    }
    return ids;
}
constexpr std::array<int, CHTMLTag::kRecordCount - 1> kFlowChildren = MakeFlowChildren();

constexpr char16_t kAnyContent[] =
    u"(#PCDATA|a|abbr|acronym|address|area|b|bdo|big|blockquote|br|caption|center|cite|code|col|colgroup|dd|del|"
    u"dfn|div|dl|dt|em|qb-crypt|qb-media|qb-todo|font|h1|h2|h3|h4|h5|h6|hr|i|img|ins|kbd|li|map|ol|p|pre|q|s|"
    u"samp|small|span|strike|strong|sub|sup|table|tbody|td|tfoot|th|thead|tr|tt|u|ul|var)*";

std::vector<CHTMLTag> BuildTable()
{
    std::vector<CHTMLTag> table;
    table.reserve(CHTMLTag::kRecordCount);
    auto flow = [&table](int id, const char16_t* name, CHTMLTag::AttributeMap attributes) {
        table.emplace_back(id, name, ContentKind::Mixed, kAnyContent, std::move(attributes), kFlowChildren.data(),
                           kFlowChildren.size());
    };
    auto leaf = [&table](int id, const char16_t* name, ContentKind kind, const char16_t* model,
                         CHTMLTag::AttributeMap attributes) {
        table.emplace_back(id, name, kind, model, std::move(attributes), nullptr, 0);
    };

    flow(1, u"a", Attributes({kCommon, kFocus,
                              {Implied(u"charset"), Implied(u"type"), Implied(u"name"), Implied(u"href"),
                               Implied(u"hreflang"), Implied(u"rel"), Implied(u"rev"), Implied(u"shape"),
                               Implied(u"coords"), Implied(u"target")}}));
    flow(2, u"abbr", CommonOnly());
    flow(3, u"acronym", CommonOnly());
    flow(4, u"address", CommonOnly());
    flow(5, u"area", Attributes({kCommon, kFocus,
                                 {Implied(u"shape"), Implied(u"coords"), Implied(u"href"), Implied(u"nohref"),
                                  Implied(u"alt"), Implied(u"target")}}));
    flow(6, u"b", CommonOnly());
    flow(7, u"bdo", CommonOnly());
    flow(8, u"big", CommonOnly());
    flow(9, u"blockquote", CommonCite());
    flow(10, u"br", Attributes({{Implied(u"style"), Implied(u"title"), Implied(u"clear")}}));
    flow(11, u"caption", CommonAlign());
    flow(12, u"center", CommonOnly());
    flow(13, u"cite", CommonOnly());
    flow(14, u"code", CommonOnly());
    flow(15, u"col", ColumnAttributes());
    flow(16, u"colgroup", ColumnAttributes());
    flow(17, u"dd", CommonOnly());
    flow(18, u"del", EditAttributes());
    flow(19, u"dfn", CommonOnly());
    flow(20, u"div", CommonAlign());
    flow(21, u"dl", Attributes({kCommon, {Implied(u"compact")}}));
    flow(22, u"dt", CommonOnly());
    flow(23, u"em", CommonOnly());
    leaf(24, u"qb-crypt", ContentKind::Mixed, u"(#PCDATA)",
         Attributes({{Implied(u"hint"), Defaulted(u"cipher", u"RC2"), Defaulted(u"length", u"64")}}));
    leaf(25, u"qb-media", ContentKind::Empty, u"EMPTY",
         Attributes({kCommon,
                     {Required(u"type"), Required(u"hash"), Implied(u"height"), Implied(u"width"),
                      Implied(u"usemap"), Implied(u"align"), Implied(u"border"), Implied(u"hspace"),
                      Implied(u"vspace"), Implied(u"longdesc"), Implied(u"alt")}}));
    flow(26, u"qb-note", Attributes({kCommon,
                                     {Implied(u"bgcolor"), Implied(u"text"),
                                      {u"xmlns", AttrType::CData, nullptr, DefaultKind::Fixed, kQBMLNamespace}}}));
    leaf(27, u"qb-todo", ContentKind::Empty, u"EMPTY",
         Attributes({{{u"checked", AttrType::Enumeration, kTrueFalse, DefaultKind::Value, u"false"}}}));
    flow(28, u"font", Attributes({kCommon, {Implied(u"size"), Implied(u"color"), Implied(u"face")}}));
    flow(29, u"h1", CommonAlign());
    flow(30, u"h2", CommonAlign());
    flow(31, u"h3", CommonAlign());
    flow(32, u"h4", CommonAlign());
    flow(33, u"h5", CommonAlign());
    flow(34, u"h6", CommonAlign());
    flow(35, u"hr", Attributes({kCommon, {Implied(u"align"), Implied(u"noshade"), Implied(u"size"),
                                          Implied(u"width")}}));
    flow(36, u"i", CommonOnly());
    flow(37, u"img", Attributes({kCommon,
                                 {Implied(u"src"), Implied(u"alt"), Implied(u"name"), Implied(u"longdesc"),
                                  Implied(u"height"), Implied(u"width"), Implied(u"usemap"), Implied(u"ismap"),
                                  Implied(u"align"), Implied(u"border"), Implied(u"hspace"), Implied(u"vspace")}}));
    flow(38, u"ins", EditAttributes());
    flow(39, u"kbd", CommonOnly());
    flow(40, u"li", Attributes({kCommon, {Implied(u"type"), Implied(u"value")}}));
    flow(41, u"map", Attributes({{Implied(u"lang"), Implied(u"xml:lang"), Implied(u"dir"), Implied(u"title"),
                                  Implied(u"name")}}));
    flow(42, u"ol", Attributes({kCommon, {Implied(u"type"), Implied(u"compact"), Implied(u"start")}}));
    flow(43, u"p", CommonAlign());
    flow(44, u"pre", Attributes({kCommon, {Implied(u"width"), Implied(u"xml:space")}}));
    flow(45, u"q", CommonCite());
    flow(46, u"s", CommonOnly());
    flow(47, u"samp", CommonOnly());
    flow(48, u"small", CommonOnly());
    flow(49, u"span", CommonOnly());
    flow(50, u"strike", CommonOnly());
    flow(51, u"strong", CommonOnly());
    flow(52, u"sub", CommonOnly());
    flow(53, u"sup", CommonOnly());
    flow(54, u"table", Attributes({kCommon,
                                   {Implied(u"summary"), Implied(u"width"), Implied(u"border"),
                                    Implied(u"cellspacing"), Implied(u"cellpadding"), Implied(u"align"),
                                    Implied(u"bgcolor")}}));
    flow(55, u"tbody", RowGroupAttributes());
    flow(56, u"td", CellAttributes());
    flow(57, u"tfoot", RowGroupAttributes());
    flow(58, u"th", CellAttributes());
    flow(59, u"thead", RowGroupAttributes());
    flow(60, u"tr", Attributes({kCommon, kCellAlign, {Implied(u"bgcolor")}}));
    flow(61, u"tt", CommonOnly());
    flow(62, u"u", CommonOnly());
    flow(63, u"ul", Attributes({kCommon, {Implied(u"type"), Implied(u"compact")}}));
    flow(64, u"var", CommonOnly());
    return table;
}

std::vector<CHTMLTag>& Table()
{
    static std::vector<CHTMLTag> table = BuildTable();
    return table;
}

std::array<CHTMLTag*, CHTMLTag::kIndexBuckets>& Buckets()
{
    static std::array<CHTMLTag*, CHTMLTag::kIndexBuckets> buckets{};
    return buckets;
}

}  // namespace

CHTMLTag::CHTMLTag(int id_, const char16_t* name_, ContentKind contentKind_, const char16_t* contentModel_,
                   AttributeMap attributes_, const int* children_, std::size_t childCount_)
    : id(id_), name(name_), contentKind(contentKind_), contentModel(contentModel_),
      attributes(std::move(attributes_)), children(children_), childCount(childCount_)
{
}

std::span<CHTMLTag> CHTMLTag::GetTable()
{
    return Table();
}

std::uint32_t CHTMLTag::HashName(std::u16string_view text)
{
    std::uint32_t hash = 0x811C9DC5u;
    for (char16_t unit : text) {
        hash *= 16777619u;
        hash ^= static_cast<std::uint32_t>(unit & 0xFF);
    }
    return hash;
}

void CHTMLTag::BuildIndex()
{
    // Idempotent: whoever needs the index first builds it, once.
    static std::once_flag built;
    std::call_once(built, [] {
        auto& buckets = Buckets();
        for (CHTMLTag& record : Table()) {
            record.hash = HashName(record.name);
            CHTMLTag*& head = buckets[record.hash % kIndexBuckets];
            bool present = false;
            for (const CHTMLTag* other = head; other; other = other->chain) {
                if (other->hash == record.hash && std::u16string_view(other->name) == record.name) {
                    present = true;
                    break;
                }
            }
            if (!present) {
                record.chain = head;
                head = &record;
            }
        }
    });
}

CHTMLTag* CHTMLTag::Find(std::u16string_view text)
{
    const std::uint32_t hash = HashName(text);
    for (CHTMLTag* record = Buckets()[hash % kIndexBuckets]; record; record = record->chain) {
        if (record->hash == hash && std::u16string_view(record->name) == text) {
            return record;
        }
    }
    return nullptr;
}

bool CHTMLTag::AddAttrFixup(std::u16string_view elementName, const char16_t* attribute,
                            std::unique_ptr<CAttrFixup> fixup)
{
    for (CHTMLTag& record : Table()) {
        if (elementName == record.name) {
            record.fixups[CString(attribute)].push_back(std::move(fixup));
            return true;
        }
    }
    return false;
}

bool CHTMLTag::AllowsChild(int childId) const
{
    return children && std::binary_search(children, children + childCount, childId);
}

const CHTMLTag::CAttrDesc* CHTMLTag::FindAttribute(std::u16string_view attribute) const
{
    auto found = attributes.find(attribute);
    return found == attributes.end() ? nullptr : &found->second;
}

bool CHTMLTag::IsAllowedValue(const CAttrDesc& attribute, std::u16string_view value)
{
    if (attribute.type != AttrType::Enumeration) {
        return true;
    }
    for (const char16_t* const* allowed = attribute.values; allowed && *allowed; ++allowed) {
        if (value == *allowed) {
            return true;
        }
    }
    return false;
}

bool CHTMLTag::CRemoveAttrValue::Apply(CXMLElement& element, const CString& attribute) const
{
    element.SetAttribute(attribute, nullptr);
    return false;
}

bool CHTMLTag::CReplaceAttrValue::Apply(CXMLElement& element, const CString& attribute) const
{
    element.SetAttribute(attribute, replacement);
    return true;
}
