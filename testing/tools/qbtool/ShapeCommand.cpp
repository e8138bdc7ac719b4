// qbtool shape FLAGS FILE [--align] [--tables] [--library PATH]: strokes
// through the shape library, loaded by file name as the recognition library
// loads it.
//
// FILE holds one stroke per line as "x,y" pairs separated by blanks ('#'
// starts a comment line). Each stroke goes in with AddStroke2ShaperEx, its
// line number as its id and the caller's units unscaled; then the pending
// shapes are finalized and every shape is printed with its answers and
// their Shape XML. --align finalizes with the alignment and prints each
// best answer's aligned points and show word; --tables also looks for
// tables and prints their HTML and each alignment entry's table number.

#include "QbTool.h"

#include "qbink/include/VellShape2Api.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace qbtool {

namespace {

// The entry points the command uses, bound by name.
struct ShapeLibrary {
    LoadedLibrary library;
    decltype(&InitShaper) init = nullptr;
    decltype(&DestroyShaper) destroy = nullptr;
    decltype(&SetShaperProperty) setProperty = nullptr;
    decltype(&AddStroke2ShaperEx) addStroke = nullptr;
    decltype(&FinalizeShapes) finalize = nullptr;
    decltype(&GetShapeNum) shapeCount = nullptr;
    decltype(&GetShapeAt) shapeAt = nullptr;
    decltype(&isShapeFinished) isFinished = nullptr;
    decltype(&GetShapeAnswerNum) answerCount = nullptr;
    decltype(&CreateShapeAnswerAt) createAnswer = nullptr;
    decltype(&DestroyShapeAnswer) destroyAnswer = nullptr;
    decltype(&SetXMLforShapeAnswer) writeXml = nullptr;
    decltype(&FinalizeShapesEx) finalizeEx = nullptr;
    decltype(&GenerateTablesXML) tablesXml = nullptr;
    decltype(&GetTable) table = nullptr;
    decltype(&GetStrokeTable) strokeTable = nullptr;

    bool Load(const std::string& path)
    {
        return library.Open(path) && library.Bind(init, "InitShaper") && library.Bind(destroy, "DestroyShaper") &&
               library.Bind(setProperty, "SetShaperProperty") && library.Bind(addStroke, "AddStroke2ShaperEx") &&
               library.Bind(finalize, "FinalizeShapes") && library.Bind(shapeCount, "GetShapeNum") &&
               library.Bind(shapeAt, "GetShapeAt") && library.Bind(isFinished, "isShapeFinished") &&
               library.Bind(answerCount, "GetShapeAnswerNum") && library.Bind(createAnswer, "CreateShapeAnswerAt") &&
               library.Bind(destroyAnswer, "DestroyShapeAnswer") && library.Bind(writeXml, "SetXMLforShapeAnswer") &&
               library.Bind(finalizeEx, "FinalizeShapesEx") && library.Bind(tablesXml, "GenerateTablesXML") &&
               library.Bind(table, "GetTable") && library.Bind(strokeTable, "GetStrokeTable");
    }
};

// The library beside the tests' programs: <build>/lib/KVT.
std::string DefaultLibrary()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    return folder + "../lib/KVT/libVellShape2.so";
}

bool ParseStrokes(const std::string& text, std::vector<std::vector<ShapePoint>>& strokes)
{
    std::vector<std::vector<InkPoint>> lines;
    if (!ParseStrokeLines(text, INT16_MIN, INT16_MAX, lines))
        return false;
    for (const auto& line : lines) {
        strokes.emplace_back();
        for (const InkPoint& point : line)
            strokes.back().push_back(ShapePoint{int16_t(point.x), int16_t(point.y)});
    }
    return true;
}

void PrintTables(const ShapeLibrary& library, ::Shaper* shaper, int32_t shapes, std::ostream& out)
{
    library.tablesXml(shaper);
    uint16_t count = 0;
    const TableRecord* tables = library.table(shaper, &count);
    for (uint16_t t = 0; tables && t < count; ++t) {
        out << "table " << t << " valid " << tables[t].valid << " cells " << tables[t].cellCount << "\n";
        if (tables[t].text)
            out << tables[t].text;
    }
    const int32_t entries = shapes < 32 ? shapes : 32;
    for (int32_t i = 0; i < entries; ++i)
        out << "entry " << i << " table " << library.strokeTable(shaper, uint16_t(i)) << "\n";
}

}  // namespace

int Shape(const std::vector<std::string>& arguments)
{
    bool align = false, tables = false;
    std::string libraryPath;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--align")
            align = true;
        else if (arguments[i] == "--tables")
            align = tables = true;
        else if (arguments[i] == "--library" && i + 1 < arguments.size())
            libraryPath = arguments[++i];
        else
            positional.push_back(arguments[i]);
    }
    if (positional.size() != 2)
        return Fail(kUsageError, "usage: qbtool shape FLAGS FILE|- [--align] [--tables] [--library PATH]");
    char* end = nullptr;
    const unsigned long flags = std::strtoul(positional[0].c_str(), &end, 0);
    if (!end || *end != '\0')
        return Fail(kUsageError, "FLAGS is no number");
    std::string text;
    if (!ReadInput(positional[1], text))
        return kInputError;
    std::vector<std::vector<ShapePoint>> strokes;
    if (!ParseStrokes(text, strokes))
        return Fail(kInputError, "a stroke line holds something other than x,y pairs");
    ShapeLibrary library;
    const std::string path = libraryPath.empty() ? DefaultLibrary() : libraryPath;
    if (!library.Load(path))
        return Fail(kInputError, "cannot load the shape library " + path);

    std::unique_ptr<::Shaper, decltype(library.destroy)> shaper(library.init(), library.destroy);
    if (!shaper)
        return Fail(kInputError, "the shape library has no memory");
    // 16384 / 16 = 1024: points are taken in the caller's units.
    const int32_t resolution = 16;
    library.setProperty(shaper.get(), &resolution, ShaperPropertyResolution);
    for (size_t i = 0; i < strokes.size(); ++i) {
        const ShaperStroke stroke{uint16_t(i), 0, uint32_t(strokes[i].size()), strokes[i].data(), 0, 0};
        if (library.addStroke(shaper.get(), &stroke, uint32_t(flags)) < 0)
            std::cout << "stroke " << i << " not recognised\n";
    }
    if (align)
        library.finalizeEx(shaper.get(), AlignFlagAlign | (tables ? AlignFlagTables : 0));
    else
        library.finalize(shaper.get());
    std::ostringstream out;
    const int32_t shapes = library.shapeCount(shaper.get());
    for (int32_t s = 0; s < shapes; ++s) {
        ::Shape* shape = library.shapeAt(shaper.get(), uint16_t(s));
        const int32_t answers = library.answerCount(shape);
        out << "shape " << s << " finished " << library.isFinished(shape) << " answers " << answers << "\n";
        for (int32_t a = 0; a < answers; ++a) {
            std::unique_ptr<ShapeAnswer, decltype(library.destroyAnswer)> answer(
                library.createAnswer(shape, a), library.destroyAnswer);
            if (!answer)
                return Fail(kOutputError, "an answer could not be made");
            library.writeXml(shaper.get(), answer.get(), s);
            out << "  " << answer->name << " kind " << answer->kind << " score " << answer->score << " points "
                << answer->pointCount << " closed " << answer->closed << " extra " << answer->extraLength << "\n";
            out << "  " << (answer->text ? answer->text : "") << "\n";
            if (align && a == 0) {
                out << "  aligned show " << answer->show << " align " << answer->align << " points";
                for (int16_t k = 0; k < answer->pointCount; ++k)
                    out << " " << answer->points[k].x << "," << answer->points[k].y;
                out << "\n";
            }
        }
    }
    if (tables)
        PrintTables(library, shaper.get(), shapes, out);
    return WriteOutput(out.str()) ? 0 : kOutputError;
}

}  // namespace qbtool
