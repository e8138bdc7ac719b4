#include "qbink/ink/import/PenImport.h"

#include "qbink/ink/import/DigiMemoImporter.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/import/IoPenFileParser.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/ink/import/WaltopImporter.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <memory>
#include <new>

namespace kx::ink {

namespace {

bool ConvertPenFile(io::Stream& in, InkMessage& message)
{
    std::unique_ptr<CIoPenFileParser> parser(new (std::nothrow) CIoPenFileParser(message));
    if (!parser) {
        raiseOutOfMemory();
        return false;
    }
    char chunk[4096];
    for (;;) {
        // A read error ends the input like the end of the file.
        const int32_t got = in.read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        if (!parser->parse(chunk, static_cast<size_t>(got)))
            return false;
        if (parser->failed())
            return false;
    }
    return !parser->failed();
}

}  // namespace

bool importPenFile(std::string_view kind, io::Stream& in, io::Stream& out)
{
    std::unique_ptr<InkData> ink = InkData::create();
    if (!ink) {
        raiseOutOfMemory();
        return false;
    }
    InkMessage message;
    message.ink = ink.get();
    Paper paper = Paper::libraryDefault();
    paper.gridHor = paper.gridVer = 0;
    message.takePaper(paper);

    bool converted;
    if (kind == "dhw") {
        converted = DigiMemoImporter(in).convert(message);
    } else if (kind == "top") {
        converted = WaltopImporter(in).convert(message);
    } else if (kind == "pen") {
        converted = ConvertPenFile(in, message);
    } else {
        raiseIn(kInkIoFacility, InkIoCode::Encoding, "unknown pen file kind");
        return false;
    }
    return converted && RmpWriter(out, true).write(message, nullptr);
}

}  // namespace kx::ink
