// The shared library exports exactly the plain C names its caller binds,
// and a caller loading it by file name finds every one of them.

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <set>
#include <string>

namespace {

const std::set<std::string> kExports = {
    "InitShaper", "DestroyShaper", "ResetShaper", "SetShaperProperty", "GetPolyThreshold", "SetPolyThreshold",
    "GetShaperVerNumber", "AddStroke2Shaper", "AddStroke2ShaperEx", "Stroke2Shape", "GetShapedStrokesNum",
    "FinalizeShapes", "FinalizeShapesEx", "ApplyVellAlign", "ApplyVellAlignEx", "GetShapeNum", "GetShapeAt",
    "GetFinishedShapeNum", "GetFinishedShapeAt", "isShapeFinished", "ClearShaperOutput", "GetShapeAnswerNum",
    "GetShapeAnswerAt", "CreateShapeAnswerAt", "ClearShapeAnswer", "DestroyShapeAnswer", "CopyVSAnswer",
    "StrokeToShapeAnswer", "SetXMLforShapeAnswer", "GenerateTablesXML", "GetTable", "GetStrokeTable",
    "SetTableInfo", "isFromTable", "SetTableCellXML", "GetpDisposition", "GetFirstStrokeFromBuf",
    "GetNextStrokeFromBuf", "GetCurrIndexesFromBuf", "GetFirstStrokeFromOut", "GetNextStrokeFromOut",
    "GetCurrIndexesFromOut"};

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

TEST(VellShapeExportsTest, DynamicSymbolsAreExactlyThePlainNames)
{
    const std::string command = std::string("nm -D --defined-only '") + VELLSHAPE2_LIBRARY + "'";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3)
            names.insert(name);
    }
    EXPECT_EQ(names, kExports);
}

TEST(VellShapeExportsTest, EveryNameResolvesAfterLoadingByFileName)
{
    struct Closer {
        void operator()(void* handle) const { dlclose(handle); }
    };
    std::unique_ptr<void, Closer> library(dlopen(VELLSHAPE2_LIBRARY, RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(library) << dlerror();
    for (const std::string& name : kExports)
        EXPECT_NE(dlsym(library.get(), name.c_str()), nullptr) << name;
    EXPECT_EQ(dlsym(library.get(), "_ZN9vellshape7CShaper9AddStrokeEPK10ShapePointmttij"), nullptr);
}

}  // namespace
