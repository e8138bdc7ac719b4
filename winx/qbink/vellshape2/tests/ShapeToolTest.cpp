// qbtool shape: strokes from a text file through the library loaded by
// file name, each shape's answers and Shape XML on standard output.


#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#ifdef CORALINK_QBTOOL

namespace {

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

std::string RunShapeTool(const std::string& arguments)
{
    const std::string command = std::string(CORALINK_QBTOOL) + " shape " + arguments + " 2>&1";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::string out;
    char chunk[4096];
    size_t got;
    while (pipe && (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
        out.append(chunk, got);
    return out;
}

TEST(VellShapeToolTest, PrintsEachShapeWithItsAnswersAndXml)
{
    const std::string path = std::string(std::getenv("CORALINK_HOME")) + "/strokes.txt";
    std::ofstream(path) << "# a closed square, then a short line\n"
                           "0,0 50,0 100,0 100,50 100,100 50,100 0,100 0,50 0,0\n"
                           "300,300 340,300\n";
    const std::string out = RunShapeTool("0xC " + path);
    EXPECT_NE(out.find("shape 0 finished 1 answers"), std::string::npos) << out;
    EXPECT_NE(out.find("<Shape id='0' align='-1'><Name>PARA_s</Name><Aliases>0</Aliases><X>@0:"), std::string::npos)
        << out;
    EXPECT_NE(out.find("<Name>POLY_1</Name><Aliases>1</Aliases><X>@12c:@154:</X><Y>@12c:-</Y>"), std::string::npos)
        << out;
    const std::string aligned = RunShapeTool("0xC " + path + " --align");
    EXPECT_NE(aligned.find("aligned show 1 align -1 points 0,0 0,100 100,100 100,0 0,0"), std::string::npos)
        << aligned;
    EXPECT_NE(RunShapeTool("nonsense " + path).find("error 64"), std::string::npos);
    std::ofstream(path) << "1,2 x\n";
    EXPECT_NE(RunShapeTool("4 " + path).find("error 66"), std::string::npos);
}

#ifdef VELLSHAPE2_TEST_DATA
TEST(VellShapeToolTest, TablesPrintTheirHtmlAndEachEntrysTable)
{
    const std::string out = RunShapeTool("0xC " + std::string(VELLSHAPE2_TEST_DATA) + "/grid3x3.txt --tables");
    EXPECT_NE(out.find("table 0 valid 1 cells 9\n<TABLE BORDER=\"0\""), std::string::npos) << out;
    EXPECT_NE(out.find("</TABLE>\nentry 0 table 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("entry 4 table 0\n"), std::string::npos) << out;
}
#endif

}  // namespace

#endif
