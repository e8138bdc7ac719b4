// qbtool's ink commands: pen-device import, a readable dump of an RMP
// document, and the envelope on its own.
//
//   qbtool ink-import KIND FILE   KIND dhw, top or pen; the enveloped RMP on stdout
//   qbtool ink-dump FILE|-        page, paper, pens, strokes with their points,
//                                 extension block names (enveloped when the
//                                 input holds the start marker, else plain)
//   qbtool ink-wrap [FILE|-]      plain RMP text in, the enveloped form out
//   qbtool ink-unwrap [FILE|-]    the enveloped form in, the plain text out
//
// A failure prints "error <code>: <text>" with the ink library's code.

#include "QbTool.h"

#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/import/PenImport.h"
#include "qbink/ink/RmpEnvelope.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <iostream>
#include <sstream>

namespace qbtool {

namespace {

int FailWithInkError()
{
    const kx::Error* error = kx::lastError();
    const int code = error ? error->code : 0;
    Fail(code, error ? error->message : "ink failure");
    return code > 0 ? code : 1;
}

std::string Optional(const std::optional<std::string>& text)
{
    return text ? "\"" + *text + "\"" : "none";
}

std::string Optional(const std::optional<CString>& text)
{
    return text ? "\"" + text->ToUtf8() + "\"" : "none";
}

std::string Dump(const kx::ink::InkMessage& message, const kx::ink::RmpExtensionMap& extensions)
{
    std::ostringstream out;
    out << "page " << message.sizeHor << " " << message.sizeVer << "\n";
    out << "paper " << message.paperColour << " grid " << message.gridColour << " " << message.gridHor << " "
        << message.gridVer << "\n";
    out << "prefs " << message.brushType << " " << message.brushWidth << " " << message.brushColour << " "
        << message.ctrlFlags << "\n";
    out << "user " << Optional(message.user) << " first " << Optional(message.firstName) << " last "
        << Optional(message.lastName) << " subject " << Optional(message.subject) << "\n";
    out << "to " << Optional(message.addrTo) << " cc " << Optional(message.addrCc) << " bcc "
        << Optional(message.addrBcc) << " from " << Optional(message.addrFrom) << "\n";
    const kx::ink::InkData& ink = *message.ink;
    for (int32_t i = 0; i < ink.penCount(); ++i) {
        const kx::ink::InkPen& pen = ink.pen(i);
        out << "pen " << i << " type " << pen.type << " width " << pen.width << " colour " << pen.colour
            << " flags " << pen.flags << "\n";
    }
    for (int32_t i = 0; i < ink.strokeCount(); ++i) {
        const kx::ink::InkStroke& stroke = ink.stroke(i);
        out << "stroke " << i << " pen " << stroke.pen << " points " << stroke.count << " f " << int(stroke.f)
            << " ui " << stroke.ui << " upp " << stroke.upp << ":";
        for (const kx::ink::InkPoint& point : kx::ink::InkData::points(stroke))
            out << " " << point.x << "," << point.y << "," << int(point.pressure);
        out << "\n";
    }
    for (const auto& [name, bytes] : extensions.entries())
        out << "block " << name << "\n";
    return out.str();
}

bool ReadSource(const std::vector<std::string>& arguments, std::string& bytes)
{
    return ReadInput(arguments.empty() ? "-" : arguments[0], bytes);
}

}  // namespace

int InkImport(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) {
        std::cerr << "usage: qbtool ink-import dhw|top|pen FILE|-\n";
        return kUsageError;
    }
    std::string input;
    if (!ReadInput(arguments[1], input))
        return kInputError;
    kx::io::MemReader in(input);
    kx::io::MemFile out;
    if (!kx::ink::importPenFile(arguments[0], in, out))
        return FailWithInkError();
    return WriteOutput(out.content()) ? 0 : kOutputError;
}

int InkDump(const std::vector<std::string>& arguments)
{
    std::string input;
    if (!ReadSource(arguments, input))
        return kInputError;
    const bool enveloped = input.find(kx::ink::kEnvelopeStart) != std::string::npos;
    std::unique_ptr<kx::ink::InkData> ink = kx::ink::InkData::create();
    kx::ink::InkMessage message;
    message.ink = ink.get();
    kx::ink::RmpExtensionMap extensions;
    kx::io::MemReader in(input);
    if (!kx::ink::RmpReader(in, enveloped).read(message, &extensions))
        return FailWithInkError();
    return WriteOutput(Dump(message, extensions)) ? 0 : kOutputError;
}

int InkWrap(const std::vector<std::string>& arguments)
{
    std::string input;
    if (!ReadSource(arguments, input))
        return kInputError;
    kx::io::MemFile out;
    if (!kx::ink::writeEnvelope(input, out))
        return FailWithInkError();
    return WriteOutput(out.content()) ? 0 : kOutputError;
}

int InkUnwrap(const std::vector<std::string>& arguments)
{
    std::string input;
    if (!ReadSource(arguments, input))
        return kInputError;
    kx::io::MemReader in(input);
    std::string text;
    if (!kx::ink::readEnvelope(in, text))
        return FailWithInkError();
    return WriteOutput(text) ? 0 : kOutputError;
}

}  // namespace qbtool
