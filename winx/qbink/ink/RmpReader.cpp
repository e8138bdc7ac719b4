#include "qbink/ink/RmpReader.h"

#include "qbink/ink/InkMessage.h"
#include "qbink/ink/QBInkParser.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <memory>
#include <new>

namespace kx::ink {

namespace {

constexpr int32_t kChunkBytes = 4096;

void RaiseNotFound()
{
    raiseIn(kInkIoFacility, InkIoCode::NotFound, "ink content was not found");
}

}  // namespace

bool RmpReader::read(InkMessage& message, RmpExtensionMap* extensions)
{
    message.takePaper(Paper::libraryDefault());
    uint32_t flags = m_enveloped ? QBInkParser::kEnveloped : 0;
    if (m_answers)
        flags |= QBInkParser::kParseAnswers;
    std::unique_ptr<QBInkParser> parser(new (std::nothrow) QBInkParser(message, extensions, m_answers, flags));
    if (!parser) {
        raiseOutOfMemory();
        return false;
    }

    char chunk[kChunkBytes];
    for (;;) {
        const int32_t got = m_in.read(chunk, kChunkBytes);
        if (got < 0) {
            raiseIn(kInkIoFacility, InkIoCode::ReadFailure, "ink reading failure");
            return false;
        }
        if (got == 0)
            break;
        if (!parser->feed(chunk, static_cast<size_t>(got)))
            return false;
        if (m_enveloped && parser->finished())
            break;
    }
    if (!parser->foundStart()) {
        RaiseNotFound();
        return false;
    }
    if (!parser->finished()) {
        raiseIn(kInkIoFacility, InkIoCode::Truncated, "premature end of the ink content");
        return false;
    }
    if (m_enveloped && !parser->sawRequest()) {
        RaiseNotFound();
        return false;
    }
    return true;
}

}  // namespace kx::ink
