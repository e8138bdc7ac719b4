#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<CString> Names(const CXMLNodeList& list)
{
    std::vector<CString> names;
    for (const auto& node : list)
        names.push_back(node->GetName());
    return names;
}

}  // namespace

TEST(XMLNodeListTest, InsertsBeforeAndRemovesNodesOfTheList)
{
    CXMLElement root(u"Themes");
    CXMLElement* a = root.AddChildElement(u"a");
    CXMLElement* c = root.AddChildElement(u"c");
    ASSERT_TRUE(a && c);

    EXPECT_TRUE(root.GetChildren().InsertBefore(CXMLElement::Create(u"b"), c));
    EXPECT_EQ(Names(root.GetChildren()), (std::vector<CString>{u"a", u"b", u"c"}));
    EXPECT_TRUE(root.GetChildren().RemoveAndDelete(a));
    EXPECT_EQ(Names(root.GetChildren()), (std::vector<CString>{u"b", u"c"}));

    CXMLElement stranger(u"x");
    EXPECT_FALSE(root.GetChildren().InsertBefore(CXMLElement::Create(u"d"), &stranger));
    EXPECT_FALSE(root.GetChildren().RemoveAndDelete(&stranger));
    EXPECT_EQ(Names(root.GetChildren()), (std::vector<CString>{u"b", u"c"}));
}
