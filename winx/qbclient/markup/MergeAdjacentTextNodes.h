#pragma once
// MergeAdjacentTextNodes: in an element's subtree, appends the text of every
// text node that directly follows another text node to the first one and
// deletes it, so that no two text nodes stand side by side.
//
// The walk is iterative, so a deeply nested tree cannot exhaust the stack.
// A text node that draws its text from a content provider is never merged
// (its text is not all in the tree).

class CXMLElement;

void MergeAdjacentTextNodes(CXMLElement& element);
