#include "qbclient/app/base/display/ImageLoader.h"

#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/resources/ResourceData.h"

#include "testing/TempHome.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// A program folder with an "HDPI" folder of image modules: x150, x200 and
// x0200 (the same scale; its name sorts first), each holding the image
// "toolbar/new-note.png" with bytes that name the module.
class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = coralink::testing::TestHome() + "/program/";
        ::mkdir(m_folder.c_str(), 0700);
        ::mkdir((m_folder + "HDPI").c_str(), 0700);
        WriteModule("Coralink.x150.dll", "x150");
        WriteModule("Coralink.x200.dll", "x200");
        WriteModule("Coralink.x0200.dll", "x0200");
        std::ofstream(m_folder + "HDPI/Coralink.xabc.dll") << "no scale";
        ::mkdir((m_folder + "HDPI/Coralink.x300.dll").c_str(), 0700);  // a folder is no module
        DisplayScalePercent = 100;
    }
    void TearDown() override { DisplayScalePercent = 100; }

    void WriteModule(const std::string& name, const std::string& imageBytes)
    {
        zipFile zip = zipOpen64((m_folder + "HDPI/" + name).c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, "png/toolbar_new_note", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, imageBytes.data(), static_cast<unsigned>(imageBytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }

    CString Folder() const { return CString(std::string_view(m_folder)); }

    static std::string Image(const CImageLoader& loader, const char16_t* name)
    {
        CBuffer buffer;
        if (!loader.LoadImage(buffer, name))
            return "(none)";
        return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }

    std::string m_folder;
};

TEST_F(ImageLoaderTest, ModulesAreFoundByNameAndScale)
{
    CImageLoader loader(Folder());
    std::vector<CString> paths;
    EXPECT_TRUE(loader.GetAvailableImageDlls(paths));
    ASSERT_EQ(paths.size(), 4u);  // the folder is left out
    EXPECT_EQ(paths[0], Folder() + u"HDPI/Coralink.x0200.dll");
    EXPECT_TRUE(loader.HasScale(150));
    EXPECT_TRUE(loader.HasScale(200));
    EXPECT_FALSE(loader.HasScale(300));
    EXPECT_FALSE(loader.AddScaleLibrary(u"/x/Coralink.x.dll"));
    EXPECT_FALSE(loader.AddScaleLibrary(u"/x/Coralink.x99999999999.dll"));
}

TEST_F(ImageLoaderTest, TheNearestScaleIsChosenAndBecomesTheProgramScale)
{
    CImageLoader loader(Folder());
    struct Case {
        int wanted;
        int chosen;
        const char* image;
    };
    const Case cases[] = {
        {125, 100, "(none)"},  // as near to 100 as to 150: 100 wins
        {175, 150, "x150"},    // as near to 150 as to 200: the lower one wins
        {200, 200, "x0200"},   // of two modules for 200, the first by name
        {300, 200, "x0200"},
        {110, 100, "(none)"},
        {140, 150, "x150"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(loader.SelectScale(c.wanted)) << c.wanted;
        EXPECT_EQ(loader.GetCurrentScale(), c.chosen) << c.wanted;
        EXPECT_EQ(DisplayScalePercent.load(), c.chosen) << c.wanted;
        EXPECT_EQ(Image(loader, u"toolbar/new-note.png"), c.image) << c.wanted;
    }
}

TEST_F(ImageLoaderTest, ImagesComeFromTheModuleThroughTheResourceHook)
{
    DisplayScalePercent = 150;
    CImageLoader loader(Folder());
    EXPECT_EQ(loader.GetCurrentScale(), 150);
    EXPECT_EQ(Image(loader, u"toolbar/new-note.png"), "x150");
    EXPECT_EQ(Image(loader, u"toolbar/new-note.bmp"), "(none)");  // not an image type it answers
    EXPECT_EQ(Image(loader, u"toolbar/other.png"), "(none)");
    EXPECT_EQ(Image(loader, u"toolbar/new-note"), "(none)");

    CBuffer buffer;
    ASSERT_TRUE(LoadResourceData(buffer, u"toolbar/new-note.png"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), "x150");

    loader.Shutdown();
    EXPECT_EQ(loader.GetCurrentScale(), 100);
    EXPECT_FALSE(LoadResourceData(buffer, u"toolbar/new-note.png"));
}

TEST_F(ImageLoaderTest, AModuleThatCannotBeLoadedKeepsThePreviousOne)
{
    std::ofstream(m_folder + "HDPI/Coralink.x250.dll") << "not a zip archive";
    CImageLoader loader(Folder());
    ASSERT_TRUE(loader.SelectScale(200));
    EXPECT_FALSE(loader.SelectScale(250));
    EXPECT_EQ(loader.GetCurrentScale(), 200);
    EXPECT_EQ(DisplayScalePercent.load(), 200);
    EXPECT_EQ(Image(loader, u"toolbar/new-note.png"), "x0200");
}

}  // namespace
