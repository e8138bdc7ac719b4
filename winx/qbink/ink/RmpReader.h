#pragma once
// kx::ink::RmpReader: reads one RMP document, plain or enveloped, into an
// ink message (whose ink container the caller made) and, when given, the
// extension block map.
//
// Failures (facility "InkIOError"): 1 "ink reading failure", 2 "ink content
// was not found", 3 "premature end of the ink content", 5 "Unrecognized RMP
// encoding", 7 "RMP data integrity check failed", 0 "Unknown RMP error", and
// 6 for unknown elements past their limits. A plain stream with no document
// in it reads as an empty ink; an enveloped one must hold a request, so a
// foreign or damaged note never reads as an empty ink that a save would
// overwrite. A failed read keeps what it had read; callers discard it.
//
// The stream and the answer route are borrowed. One call, one thread.

namespace kx::io {
class Stream;
}

namespace kx::ink {

struct InkMessage;
class RmpExtensionMap;
class RmpAnswerRoute;

class RmpReader {
public:
    // With an answer route, recognition answers go to it.
    RmpReader(io::Stream& in, bool enveloped, RmpAnswerRoute* answers = nullptr)
        : m_in(in), m_answers(answers), m_enveloped(enveloped)
    {
    }

    [[nodiscard]] bool read(InkMessage& message, RmpExtensionMap* extensions);

private:
    io::Stream& m_in;
    RmpAnswerRoute* m_answers;
    bool m_enveloped;
};

}  // namespace kx::ink
