#include "qbclient/markup/MergeAdjacentTextNodes.h"

#include "qbclient/core/xml/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MergeAdjacentTextNodesTest, MergesRunsAtEveryLevel)
{
    CXMLElement root(u"qb-note");
    root.GetChildren().Append(std::make_unique<CXMLContent>(u"a"));
    root.GetChildren().Append(std::make_unique<CXMLContent>(u"b"));
    CXMLElement* bold = root.AddChildElement(u"b");
    bold->GetChildren().Append(std::make_unique<CXMLContent>(u"c"));
    bold->GetChildren().Append(std::make_unique<CXMLContent>(u"d"));
    root.GetChildren().Append(std::make_unique<CXMLContent>(u"e"));
    root.GetChildren().AddComment(u"x");
    root.GetChildren().Append(std::make_unique<CXMLContent>(u"f"));
    root.GetChildren().Append(std::make_unique<CXMLContent>(u"g"));

    MergeAdjacentTextNodes(root);

    ASSERT_EQ(root.GetChildren().GetCount(), 5u);
    EXPECT_EQ(root.GetTextNode(0)->GetText(), CString(u"ab"));
    EXPECT_EQ(root.GetTextNode(1)->GetText(), CString(u"e"));
    EXPECT_EQ(root.GetTextNode(2)->GetText(), CString(u"fg"));
    ASSERT_EQ(bold->GetChildren().GetCount(), 1u);
    EXPECT_EQ(bold->GetTextNode(0)->GetText(), CString(u"cd"));
}

TEST(MergeAdjacentTextNodesTest, DeepTreeDoesNotExhaustTheStack)
{
    CXMLElement root(u"div");
    CXMLElement* element = &root;
    for (int i = 0; i < 100000; ++i) {
        element->AddText(u"x");
        element = element->AddChildElement(u"div");
    }
    element->GetChildren().Append(std::make_unique<CXMLContent>(u"y"));
    element->GetChildren().Append(std::make_unique<CXMLContent>(u"z"));
    MergeAdjacentTextNodes(root);
    EXPECT_EQ(element->GetChildren().GetCount(), 1u);
    EXPECT_EQ(element->GetTextNode(0)->GetText(), CString(u"yz"));
}

}  // namespace
