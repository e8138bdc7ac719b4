#include "qbclient/core/xml/XMLCharClass.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> AttributeNames(const CXMLElement& element)
{
    std::vector<std::u16string> names;
    for (const auto& [name, value] : element.GetAttributes())
        names.push_back(name.Str());
    return names;
}

// The names of the children ("#text" for text nodes), in order.
std::vector<std::u16string> ChildNames(const CXMLElement& element)
{
    std::vector<std::u16string> names;
    for (const auto& child : element.GetChildren()) {
        if (child->IsElement())
            names.push_back(child->GetName().Str() + u"" +
                            static_cast<const CXMLElement&>(*child).GetAttributeText(u"n").Str());
        else
            names.push_back(u"#text");
    }
    return names;
}

TEST(XMLElementTest, AttributesAreUniqueAndOrderedByName)
{
    CXMLElement element(u"e");
    ASSERT_NE(element.AddAttribute(u"z", u"1"), nullptr);
    ASSERT_NE(element.AddAttribute(u"a"), nullptr);
    ASSERT_NE(element.AddAttribute(u"B", CString(u"2")), nullptr);
    EXPECT_EQ(AttributeNames(element), (std::vector<std::u16string>{u"B", u"a", u"z"}));

    EXPECT_EQ(element.AddAttribute(u"1x", u"v"), nullptr);
    EXPECT_EQ(element.AddAttribute(u"a b", u"v"), nullptr);
    EXPECT_EQ(element.AddAttribute(u"z", u"other"), nullptr);
    EXPECT_EQ(element.GetAttributeText(u"z"), u"1");

    ASSERT_NE(element.AddAttributeFormatted(u"n", u"%d.%02d", 3, 5), nullptr);
    EXPECT_EQ(element.GetAttributeText(u"n"), u"3.05");
    EXPECT_EQ(element.AddAttributeFormatted(u"n", u"%d", 1), nullptr);
}

TEST(XMLElementTest, SetAttributeAddsReplacesAndRemoves)
{
    CXMLElement element(u"e");
    EXPECT_TRUE(element.SetAttribute(u"k", u"v"));
    EXPECT_FALSE(element.SetAttribute(u"k", u"v")) << "the same value changes nothing";
    EXPECT_TRUE(element.SetAttribute(u"k", u"w"));
    EXPECT_EQ(element.GetAttributeText(u"k"), u"w");
    EXPECT_TRUE(element.SetAttribute(u"k", u""));
    EXPECT_FALSE(element.SetAttribute(u"k", nullptr)) << "nothing left to remove";
    EXPECT_FALSE(element.SetAttribute(u"bad name", u"v"));

    EXPECT_TRUE(element.SetAttributeFormatted(u"f", u"x", u"[%s]"));
    EXPECT_EQ(element.GetAttributeText(u"f"), u"[x]");
    EXPECT_TRUE(element.SetAttributeFormatted(u"f", nullptr, u"[%s]"));
    CString value = u"untouched";
    EXPECT_FALSE(element.GetAttribute(u"f", value));
    EXPECT_EQ(value, u"untouched");
}

TEST(XMLElementTest, TypedGettersReadValuesInTheCLocale)
{
    CXMLElement element(u"e");
    element.AddAttribute(u"spaced", u" 42");
    element.AddAttribute(u"unit", u"42px");
    element.AddAttribute(u"empty", u"");
    element.AddAttribute(u"negative", u"-7");
    element.AddAttribute(u"huge", u"99999999999");
    element.AddAttribute(u"color", u"#ff8000");
    element.AddAttribute(u"plain", u"ff8000");
    element.AddAttribute(u"short", u"#ff80");
    element.AddAttribute(u"true", u"true");
    element.AddAttribute(u"one", u"1");
    element.AddAttribute(u"guid", u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    element.AddAttribute(u"bareguid", u"6b29fc40-ca47-1067-b31d-00dd010662da");

    LONG number = -1;
    EXPECT_TRUE(element.GetIntValue(u"spaced", number));
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(element.GetIntValue(u"unit", number));
    EXPECT_EQ(element.GetIntAttribute(u"unit"), 42);
    EXPECT_TRUE(element.GetIntValue(u"empty", number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(element.GetIntValue(u"absent", number));
    EXPECT_EQ(element.GetIntAttribute(u"negative"), -7);
    EXPECT_EQ(element.GetIntAttribute(u"huge"), 2147483647);
    ULONG unsignedNumber = 0;
    EXPECT_TRUE(element.GetIntValue(u"negative", unsignedNumber));
    EXPECT_EQ(unsignedNumber, 0xFFFFFFF9u);
    EXPECT_EQ(element.GetUIntAttribute(u"huge"), 0xFFFFFFFFu);

    DWORD color = 0;
    EXPECT_TRUE(element.GetColorValue(u"color", color));
    EXPECT_EQ(color, 0x000080FFu);
    EXPECT_FALSE(element.GetColorValue(u"plain", color));
    EXPECT_FALSE(element.GetColorValue(u"short", color));

    bool flag = true;
    EXPECT_TRUE(element.GetBoolValue(u"true", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(element.HasTrueValue(u"one"));
    EXPECT_FALSE(element.HasTrueValue(u"true"));

    GUID guid{};
    EXPECT_TRUE(element.GetGuidValue(u"guid", guid));
    EXPECT_EQ(guid.Data1, 0x6B29FC40u);
    GUID bare{};
    EXPECT_TRUE(element.GetGuidValue(u"bareguid", bare));
    EXPECT_EQ(bare, guid);
    EXPECT_FALSE(element.GetGuidValue(u"one", guid));
}

TEST(XMLElementTest, TextMergesWithThePrecedingTextNodeOnly)
{
    CXMLElement element(u"e");
    element.AddText(u"a");
    element.AddText(u"b");
    ASSERT_EQ(element.GetChildren().GetCount(), 1u);
    EXPECT_EQ(element.GetTextNode()->GetText(), u"ab");

    element.GetChildren().AddComment(u"c");
    element.AddText(u"d");
    EXPECT_EQ(element.GetChildren().GetCount(), 3u);
    element.GetChildren().AddCData(u"<x>");
    element.AddChildElement(u"child")->AddText(u"inner");

    CString text;
    EXPECT_TRUE(element.GetText(text, false));
    EXPECT_EQ(text, u"abd<x>");
    text.Empty();
    EXPECT_TRUE(element.GetText(text, true));
    EXPECT_EQ(text, u"abd<x>inner");
    text.Empty();
    EXPECT_TRUE(element.GetCDataText(text, true));
    EXPECT_EQ(text, u"<x>");
    text.Empty();
    EXPECT_TRUE(element.GetChildText(u"child", 0, text));
    EXPECT_EQ(text, u"inner");
    EXPECT_EQ(element.AddChildElement(u"no good"), nullptr);
}

TEST(XMLElementTest, NavigationFindsChildrenAndDescendants)
{
    const std::string input = "<a><b n='1'><b n='2'/></b><c id='x'/><c id='y'/><c id='x' n='3'/></a>";
    CXMLDocument document;
    ASSERT_TRUE(document.LoadUtf8(input.data(), input.size()));
    const CXMLElement& a = *document.GetRoot();

    std::vector<CXMLElement*> found;
    EXPECT_TRUE(a.FindElements(u"b", found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->GetAttributeText(u"n"), u"1") << "the outer element comes first";
    EXPECT_EQ(found[1]->GetAttributeText(u"n"), u"2");

    EXPECT_EQ(a.GetChildElement(u"c", 1)->GetAttributeText(u"id"), u"y");
    EXPECT_EQ(a.GetChildElement(u"c", 3), nullptr);
    EXPECT_EQ(a.GetChildElement(nullptr), nullptr);
    EXPECT_EQ(a.GetChildElementById(u"x", 1)->GetAttributeText(u"n"), u"3");
    EXPECT_EQ(a.GetChildElementById(u"z"), nullptr);
    EXPECT_TRUE(a.GetChildElement(u"b")->IsElementNamed(u"b"));
    EXPECT_FALSE(a.GetChildElement(u"b")->IsElementNamed(nullptr));
}

TEST(XMLElementTest, ReorderChildrenMovesNamedElementsToTheEnd)
{
    CXMLElement element(u"e");
    element.AddChildElement(u"y")->AddAttribute(u"n", u"1");
    element.AddChildElement(u"z");
    element.AddChildElement(u"x")->AddAttribute(u"n", u"1");
    element.AddChildElement(u"y")->AddAttribute(u"n", u"2");
    const char16_t* names[] = {u"x", u"y", nullptr, u"z"};
    element.ReorderChildren(names, 4);
    EXPECT_EQ(ChildNames(element), (std::vector<std::u16string>{u"z", u"x1", u"y1", u"y2"}));
}

TEST(XMLElementTest, NodeListsCopyAndMoveNodes)
{
    CXMLElement source(u"s");
    source.AddChildElement(u"a");
    source.AddText(u"t");
    CXMLElement target(u"t");
    target.AddChildElement(u"old");

    target.GetChildren().CopyFrom(source.GetChildren(), true);
    EXPECT_EQ(ChildNames(target), (std::vector<std::u16string>{u"a", u"#text"}));
    EXPECT_EQ(source.GetChildren().GetCount(), 2u);

    target.GetChildren().TakeAll(source.GetChildren(), false);
    EXPECT_EQ(ChildNames(target), (std::vector<std::u16string>{u"a", u"#text", u"a", u"#text"}));
    EXPECT_TRUE(source.GetChildren().IsEmpty());

    DeletePtrList(target.GetChildren());
    EXPECT_TRUE(target.GetChildren().IsEmpty());
}

class CFixedProvider final : public CXMLContentProviderDelegate {
public:
    size_t Read(char16_t*, size_t) override { return 0; }
    void Reset() override {}
};

TEST(XMLElementTest, ClonesAreDeepAndLeaveProvidersBehind)
{
    CXMLElement element(u"e");
    element.AddAttribute(u"k", u"v");
    element.AddChildElement(u"c")->AddText(u"t");
    CXMLContent* provided = element.GetChildren().AddContentProvider(new CFixedProvider);
    provided->SetText(u"own");

    std::unique_ptr<CXMLNode> clone = element.Clone();
    auto& copy = static_cast<CXMLElement&>(*clone);
    EXPECT_EQ(copy.GetAttributeText(u"k"), u"v");
    ASSERT_EQ(copy.GetChildren().GetCount(), 2u);
    EXPECT_EQ(copy.GetChildElement(u"c")->GetTextNode()->GetText(), u"t");
    const auto* copiedText = static_cast<const CXMLContent*>(copy.GetChildren().GetLast());
    EXPECT_EQ(copiedText->GetText(), u"own");
    EXPECT_EQ(copiedText->GetContentProvider(), nullptr);

    // The copy is independent of its source.
    element.GetChildElement(u"c")->SetAttribute(u"changed", u"1");
    EXPECT_FALSE(copy.GetChildElement(u"c")->HasTrueValue(u"changed"));
}

TEST(XMLElementTest, VeryDeepTreesAreCopiedSearchedAndDeletedWithoutRecursion)
{
    auto root = std::make_unique<CXMLElement>(u"e");
    CXMLElement* leaf = root.get();
    for (int i = 0; i < 200000; ++i)
        leaf = leaf->AddChildElement(u"e");
    leaf->AddText(u"bottom");

    std::unique_ptr<CXMLNode> copy = root->Clone();
    std::vector<CXMLElement*> found;
    EXPECT_TRUE(static_cast<CXMLElement&>(*copy).FindElements(u"e", found));
    EXPECT_EQ(found.size(), 200000u);
    CString text;
    EXPECT_TRUE(root->GetText(text, true));
    EXPECT_EQ(text, u"bottom");
    copy.reset();
    root.reset();
}

TEST(XMLElementTest, DocumentRootAndNameChecks)
{
    CXMLDocument document;
    EXPECT_TRUE(document.CreateRoot(u"root"));
    EXPECT_FALSE(document.CreateRoot(u"1root"));
    EXPECT_EQ(document.GetRoot(), nullptr);
    EXPECT_TRUE(document.SetRoot(CXMLElement::Create(u"r")));
    EXPECT_EQ(CXMLElement::Create(u""), nullptr);
    document.Clear();
    EXPECT_EQ(document.GetRoot(), nullptr);
    EXPECT_EQ(document.GetLineNumber(), 1);

    EXPECT_TRUE(IsXMLName(u"_a:b-c.1\u00E9\u0300"));
    EXPECT_FALSE(IsXMLName(u""));
    EXPECT_FALSE(IsXMLName(u"-a"));
    EXPECT_FALSE(IsXMLName(u"a\u0660")) << "the Arabic-Indic digits are not name characters";
    EXPECT_FALSE(IsXMLName(u"a\U0001F600"));
    EXPECT_TRUE(IsXMLName(u"\u4E00\u3007"));
    EXPECT_TRUE(IsXMLNameList(u"a b c"));
    EXPECT_FALSE(IsXMLNameList(u"a  b"));
    EXPECT_FALSE(IsXMLNameList(u"a b "));
    EXPECT_FALSE(IsXMLNameList(u""));
}

}  // namespace
