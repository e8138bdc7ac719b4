// qbtool ink-png FILE WIDTH DIR: the HTML exporter's images of an enveloped
// RMP document, written as DIR/0.png, DIR/1.png, …; prints the count.
// WIDTH 0 takes the exporter's default (640).

#include "QbTool.h"

#include "qbink/ink/export/HtmlExporter.h"
#include "qbink/io/Stream.h"

#include <charconv>
#include <fstream>
#include <iostream>

namespace qbtool {

int InkPng(const std::vector<std::string>& arguments)
{
    int32_t width = 0;
    if (arguments.size() != 3 ||
        std::from_chars(arguments[1].data(), arguments[1].data() + arguments[1].size(), width).ec != std::errc()) {
        std::cerr << "usage: qbtool ink-png FILE WIDTH DIR\n";
        return kUsageError;
    }
    std::string document;
    if (!ReadInput(arguments[0], document))
        return kInputError;
    kx::io::MemReader in(document);
    const auto exporter = kx::ink::HtmlExporter::Create(in, 0, width);
    if (!exporter)
        return Fail(kInputError, "the document cannot be exported at that width");
    const int32_t count = exporter->GetStripCount();
    for (int32_t i = 0; i < count; ++i) {
        kx::io::MemFile png;
        if (!exporter->WriteStrip(i, png))
            return Fail(kOutputError, "image " + std::to_string(i) + " could not be rendered");
        const std::string path = arguments[2] + "/" + std::to_string(i) + ".png";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << png.content();
        if (!out.flush())
            return Fail(kOutputError, "cannot write " + path);
    }
    std::cout << count << "\n";
    return 0;
}

}  // namespace qbtool
