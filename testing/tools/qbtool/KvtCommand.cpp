// qbtool kvt FOLDER FLAGS FILE: strokes through the recognition library,
// loaded from FOLDER as the ink library loads it (the library loads its
// engines from that same folder).
//
// FILE holds one stroke per line as "x,y" pairs separated by blanks ('#'
// starts a comment line); each stroke's id is its line's number among the
// strokes. A session is opened with FLAGS, every stroke added, and the
// answer document printed; a failing call prints "error <code>: <call>" and
// exits with the library's result code.

#include "QbTool.h"

#include "qbink/include/KvtApi.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace qbtool {

namespace {

struct Kvt {
    LoadedLibrary library;
    decltype(&KVT_CreateContext) createContext = nullptr;
    decltype(&KVT_CloseContext) closeContext = nullptr;
    decltype(&KVT_OpenSession) openSession = nullptr;
    decltype(&KVT_AddStroke) addStroke = nullptr;
    decltype(&KVT_Recognize) recognize = nullptr;

    bool Load(const std::string& path)
    {
        return library.Open(path) && library.Bind(createContext, "KVT_CreateContext") &&
               library.Bind(closeContext, "KVT_CloseContext") && library.Bind(openSession, "KVT_OpenSession") &&
               library.Bind(addStroke, "KVT_AddStroke") && library.Bind(recognize, "KVT_Recognize");
    }
};

}  // namespace

int KvtRecognise(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3)
        return Fail(kUsageError, "usage: qbtool kvt FOLDER FLAGS FILE|-");
    char* end = nullptr;
    const unsigned long flags = std::strtoul(arguments[1].c_str(), &end, 0);
    if (!end || *end != '\0' || flags > UINT32_MAX)
        return Fail(kUsageError, "FLAGS is no number");
    std::string text;
    if (!ReadInput(arguments[2], text))
        return kInputError;
    std::vector<std::vector<InkPoint>> lines;
    if (!ParseStrokeLines(text, INT32_MIN, INT32_MAX, lines))
        return Fail(kInputError, "a stroke line holds something other than x,y pairs");
    std::vector<std::vector<KVT_POINT>> strokes;
    for (const auto& line : lines) {
        strokes.emplace_back();
        for (const InkPoint& point : line)
            strokes.back().push_back(KVT_POINT{int32_t(point.x), int32_t(point.y)});
    }
    Kvt kvt;
    const std::string path = arguments[0] + "/" + KVT_LIBRARY_FILE;
    if (!kvt.Load(path))
        return Fail(kInputError, "cannot load the recognition library " + path);

    KVT_CONTEXT context = nullptr;
    const int32_t created = kvt.createContext(&context);
    const std::unique_ptr<KvtContext, decltype(kvt.closeContext)> owner(context, kvt.closeContext);
    if (created != KVT_OK)
        return Fail(created, "KVT_CreateContext");
    KVT_SESSION session = nullptr;
    if (const int32_t result = kvt.openSession(context, &session, uint32_t(flags)); result != KVT_OK)
        return Fail(result, "KVT_OpenSession");
    for (size_t i = 0; i < strokes.size(); ++i) {
        const KVT_STROKE stroke{int32_t(i), int32_t(strokes[i].size()), 1, 0, 0, 0, 0, strokes[i].data()};
        if (const int32_t result = kvt.addStroke(session, &stroke); result != KVT_OK)
            return Fail(result, "KVT_AddStroke");
    }
    const char* answer = nullptr;
    if (const int32_t result = kvt.recognize(session, &answer); result != KVT_OK)
        return Fail(result, "KVT_Recognize");
    return WriteOutput(std::string(answer ? answer : "") + "\n") ? 0 : kOutputError;
}

}  // namespace qbtool
