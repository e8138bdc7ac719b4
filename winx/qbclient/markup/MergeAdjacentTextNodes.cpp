#include "qbclient/markup/MergeAdjacentTextNodes.h"

#include "qbclient/core/xml/XMLElement.h"

#include <memory>
#include <vector>

void MergeAdjacentTextNodes(CXMLElement& root)
{
    std::vector<CXMLElement*> pending{&root};
    while (!pending.empty()) {
        CXMLElement* element = pending.back();
        pending.pop_back();
        CXMLNodeList& children = element->GetChildren();
        // The children are moved, first to last, into a new list (taking
        // the first node of a list is immediate), merging on the way.
        CXMLNodeList merged;
        CXMLContent* lastText = nullptr;
        while (CXMLNode* first = children.GetFirst()) {
            std::unique_ptr<CXMLNode> node = children.Detach(first);
            if (node->IsContent()) {
                auto* text = static_cast<CXMLContent*>(node.get());
                if (lastText && !lastText->GetContentProvider() && !text->GetContentProvider()) {
                    lastText->AppendText(text->GetText().View());
                    continue;
                }
                lastText = static_cast<CXMLContent*>(merged.Append(std::move(node)));
                continue;
            }
            lastText = nullptr;
            if (node->IsElement()) {
                pending.push_back(static_cast<CXMLElement*>(node.get()));
            }
            merged.Append(std::move(node));
        }
        children.TakeAll(merged, false);
    }
}
