#pragma once
// Where the RMP reader sends a recognition answer ("KVT_RESULT", a direct
// child of RM_Request) when its caller asks for answers: the tokens of the
// whole element, its own start and end included, as the tokenizer gives
// them. The recognition client implements it with its answer parser; without
// a route the element is kept as an extension block like any other.

#include "qbink/xml/XmlTokenizer.h"

#include <string_view>

namespace kx::ink {

class RmpAnswerRoute {
public:
    virtual ~RmpAnswerRoute() = default;
    virtual void answerStart(const char* name, const xml::BasicAttribute<char>* attributes) = 0;
    virtual void answerText(std::string_view text) = 0;
    virtual void answerEnd(const char* name) = 0;
};

}  // namespace kx::ink
