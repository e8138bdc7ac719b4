#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/QBMLValidator.h"

#include "qbclient/core/xml/XMLElement.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

std::u16string U16(const xmlChar* text)
{
    return CString(reinterpret_cast<const char*>(text)).Str();
}

class QBMLElementTableTest : public ::testing::Test {
protected:
    void SetUp() override { CHTMLTag::BuildIndex(); }
};

TEST_F(QBMLElementTableTest, TableHasItsRecordsAndAttributeCount)
{
    const auto table = CHTMLTag::GetTable();
    ASSERT_EQ(table.size(), 64u);
    std::size_t attributes = 0;
    std::set<std::u16string_view> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, static_cast<int>(i + 1));
        names.insert(table[i].name);
        attributes += table[i].attributes.size();
    }
    EXPECT_EQ(names.size(), 64u);
    EXPECT_EQ(attributes, 448u);
}

TEST_F(QBMLElementTableTest, FindsExactNamesOnly)
{
    const struct {
        const char16_t* name;
        int id;  // 0: not found
    } cases[] = {
        {u"qb-note", 26}, {u"td", 56}, {u"var", 64}, {u"a", 1}, {u"h6", 34},
        {u"DIV", 0},      {u"html", 0}, {u"body", 0}, {u"script", 0}, {u"", 0},
    };
    for (const auto& c : cases) {
        const CHTMLTag* record = CHTMLTag::Find(c.name);
        EXPECT_EQ(record ? record->id : 0, c.id) << CString(c.name).ToUtf8();
    }
}

TEST_F(QBMLElementTableTest, NamesThatShareTheirLowBytesShareABucketButNotARecord)
{
    // U+0164 and 'd' have the same low byte.
    const std::u16string lookalike = u"t\u0164";
    EXPECT_EQ(CHTMLTag::HashName(lookalike), CHTMLTag::HashName(u"td"));
    EXPECT_EQ(CHTMLTag::Find(lookalike), nullptr);
    EXPECT_NE(CHTMLTag::Find(u"td"), nullptr);
}

TEST_F(QBMLElementTableTest, ChildListsKeepNotesOutAndLeavesEmpty)
{
    const CHTMLTag* note = CHTMLTag::Find(u"qb-note");
    ASSERT_NE(note, nullptr);
    for (const CHTMLTag& record : CHTMLTag::GetTable()) {
        EXPECT_FALSE(record.AllowsChild(note->id)) << CString(record.name).ToUtf8();
    }
    for (const char16_t* leaf : {u"qb-crypt", u"qb-media", u"qb-todo"}) {
        const CHTMLTag* record = CHTMLTag::Find(leaf);
        EXPECT_EQ(record->childCount, 0u);
        EXPECT_FALSE(record->AllowsChild(CHTMLTag::Find(u"b")->id));
    }
    EXPECT_TRUE(CHTMLTag::Find(u"div")->AllowsChild(CHTMLTag::Find(u"qb-media")->id));
}

TEST_F(QBMLElementTableTest, AttributeEdgeCases)
{
    const CHTMLTag* br = CHTMLTag::Find(u"br");
    std::set<std::u16string_view> brNames;
    for (const auto& [name, description] : br->attributes) {
        brNames.insert(name);
    }
    EXPECT_EQ(brNames, (std::set<std::u16string_view>{u"clear", u"style", u"title"}));
    EXPECT_EQ(CHTMLTag::Find(u"map")->FindAttribute(u"style"), nullptr);

    const CHTMLTag::CAttrDesc* checked = CHTMLTag::Find(u"qb-todo")->FindAttribute(u"checked");
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(CHTMLTag::IsAllowedValue(*checked, u"true"));
    EXPECT_TRUE(CHTMLTag::IsAllowedValue(*checked, u"false"));
    EXPECT_FALSE(CHTMLTag::IsAllowedValue(*checked, u"TRUE"));
    EXPECT_EQ(checked->defaultKind, CHTMLTag::DefaultKind::Value);
    EXPECT_EQ(std::u16string_view(checked->defaultValue), u"false");

    const CHTMLTag* crypt = CHTMLTag::Find(u"qb-crypt");
    EXPECT_EQ(std::u16string_view(crypt->FindAttribute(u"cipher")->defaultValue), u"RC2");
    EXPECT_EQ(std::u16string_view(crypt->FindAttribute(u"length")->defaultValue), u"64");
    const CHTMLTag* media = CHTMLTag::Find(u"qb-media");
    EXPECT_EQ(media->FindAttribute(u"type")->defaultKind, CHTMLTag::DefaultKind::Required);
    EXPECT_EQ(media->FindAttribute(u"hash")->defaultKind, CHTMLTag::DefaultKind::Required);
}

TEST_F(QBMLElementTableTest, FixupsAreOwnedAndApplied)
{
    ASSERT_TRUE(CHTMLTag::AddAttrFixup(u"hr", u"noshade",
                                       std::make_unique<CHTMLTag::CReplaceAttrValue>(u"true", u"noshade")));
    EXPECT_FALSE(CHTMLTag::AddAttrFixup(u"blink", u"x", std::make_unique<CHTMLTag::CRemoveAttrValue>(u"")));
    const CHTMLTag* hr = CHTMLTag::Find(u"hr");
    const auto& rules = hr->fixups.at(CString(u"noshade"));
    ASSERT_EQ(rules.size(), 1u);

    CXMLElement element(u"hr");
    element.AddAttribute(u"noshade", u"true");
    EXPECT_TRUE(rules.front()->Apply(element, CString(u"noshade")));
    EXPECT_EQ(element.GetAttributeText(u"noshade"), CString(u"noshade"));
    EXPECT_FALSE(CHTMLTag::CRemoveAttrValue(u"").Apply(element, CString(u"noshade")));
    EXPECT_TRUE(element.GetAttributes().empty());
}

// ---- The DTD resource against the compiled table

struct DtdAttribute {
    CHTMLTag::AttrType type;
    std::set<std::u16string> values;
    CHTMLTag::DefaultKind defaultKind;
    std::u16string defaultValue;
};

struct DtdElement {
    int type = 0;                        // xmlElementTypeVal
    std::set<std::u16string> children;   // element names of the content model
    bool text = false;                   // #PCDATA in the content model
    std::map<std::u16string, DtdAttribute> attributes;
};

void CollectContent(const xmlElementContent* content, DtdElement& element)
{
    for (; content; content = content->c2) {
        if (content->type == XML_ELEMENT_CONTENT_PCDATA) {
            element.text = true;
        } else if (content->type == XML_ELEMENT_CONTENT_ELEMENT) {
            element.children.insert(U16(content->name));
        } else {
            CollectContent(content->c1, element);
            continue;
        }
        break;
    }
}

CHTMLTag::DefaultKind KindOf(xmlAttributeDefault value)
{
    switch (value) {
    case XML_ATTRIBUTE_REQUIRED:
        return CHTMLTag::DefaultKind::Required;
    case XML_ATTRIBUTE_IMPLIED:
        return CHTMLTag::DefaultKind::Implied;
    case XML_ATTRIBUTE_FIXED:
        return CHTMLTag::DefaultKind::Fixed;
    default:
        return CHTMLTag::DefaultKind::Value;
    }
}

std::map<std::u16string, DtdElement> LoadDtd()
{
    // The first validation fills the resource map; the DTD is then read the
    // way the validator reads it.
    CQBMLValidator warmUp;
    warmUp.Validate("<qb-note/>", -1, 0);
    CQBMLValidator::COwnValidationScope scope(nullptr);
    xmlDtdPtr dtd = xmlParseDTD(nullptr, reinterpret_cast<const xmlChar*>(kQBML2SystemId));
    std::map<std::u16string, DtdElement> elements;
    if (!dtd) {
        return elements;
    }
    for (xmlNodePtr node = dtd->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_DECL) {
            auto* declaration = reinterpret_cast<xmlElementPtr>(node);
            DtdElement& element = elements[U16(declaration->name)];
            element.type = declaration->etype;
            CollectContent(declaration->content, element);
        } else if (node->type == XML_ATTRIBUTE_DECL) {
            auto* declaration = reinterpret_cast<xmlAttributePtr>(node);
            std::u16string name = U16(declaration->name);
            if (declaration->prefix) {
                name = U16(declaration->prefix) + u":" + name;
            }
            DtdAttribute attribute;
            attribute.type = declaration->atype == XML_ATTRIBUTE_ENUMERATION ? CHTMLTag::AttrType::Enumeration
                                                                             : CHTMLTag::AttrType::CData;
            for (xmlEnumerationPtr value = declaration->tree; value; value = value->next) {
                attribute.values.insert(U16(value->name));
            }
            attribute.defaultKind = KindOf(declaration->def);
            if (declaration->defaultValue) {
                attribute.defaultValue = U16(declaration->defaultValue);
            }
            elements[U16(declaration->elem)].attributes[name] = attribute;
        }
    }
    xmlFreeDtd(dtd);
    return elements;
}

TEST_F(QBMLElementTableTest, DtdResourceMatchesTheTable)
{
    const auto dtd = LoadDtd();
    ASSERT_EQ(dtd.size(), 64u);
    std::size_t attributeCount = 0;
    for (const CHTMLTag& record : CHTMLTag::GetTable()) {
        SCOPED_TRACE(CString(record.name).ToUtf8());
        const auto found = dtd.find(record.name);
        ASSERT_NE(found, dtd.end());
        const DtdElement& element = found->second;

        // Content model.
        if (record.contentKind == CHTMLTag::ContentKind::Empty) {
            EXPECT_EQ(element.type, XML_ELEMENT_TYPE_EMPTY);
        } else {
            EXPECT_EQ(element.type, XML_ELEMENT_TYPE_MIXED);
            EXPECT_TRUE(element.text);
        }
        std::set<std::u16string> children;
        for (std::size_t i = 0; i < record.childCount; ++i) {
            children.insert(CHTMLTag::GetTable()[static_cast<std::size_t>(record.children[i] - 1)].name);
        }
        EXPECT_EQ(element.children, children);

        // Attributes.
        ASSERT_EQ(element.attributes.size(), record.attributes.size());
        for (const auto& [name, description] : record.attributes) {
            SCOPED_TRACE(CString(std::u16string(name)).ToUtf8());
            const auto attribute = element.attributes.find(std::u16string(name));
            ASSERT_NE(attribute, element.attributes.end());
            ++attributeCount;
            const DtdAttribute& declared = attribute->second;
            if (std::u16string_view(record.name) == u"pre" && name == u"xml:space") {
                // The one difference: the DTD fixes it, the table takes any text.
                EXPECT_EQ(declared.type, CHTMLTag::AttrType::Enumeration);
                EXPECT_EQ(declared.values, std::set<std::u16string>{u"preserve"});
                EXPECT_EQ(declared.defaultKind, CHTMLTag::DefaultKind::Fixed);
                EXPECT_EQ(declared.defaultValue, u"preserve");
                EXPECT_EQ(description.type, CHTMLTag::AttrType::CData);
                EXPECT_EQ(description.defaultKind, CHTMLTag::DefaultKind::Implied);
                continue;
            }
            EXPECT_EQ(declared.type, description.type);
            std::set<std::u16string> values;
            for (const char16_t* const* value = description.values; value && *value; ++value) {
                values.insert(*value);
            }
            EXPECT_EQ(declared.values, values);
            EXPECT_EQ(declared.defaultKind, description.defaultKind);
            EXPECT_EQ(declared.defaultValue, description.defaultValue ? description.defaultValue : u"");
        }
    }
    EXPECT_EQ(attributeCount, 448u);
}

}  // namespace
