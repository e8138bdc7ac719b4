#include "qbclient/core/resources/ResourceData.h"

#include "platform/Error.h"

#include "testing/TempHome.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string Contents(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

CString HomePath(const std::string& name)
{
    return CString(std::string_view(coralink::testing::TestHome() + "/" + name));
}

void WriteModuleFile(const std::string& path, const char* entry, const std::string& data)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, entry, &info, nullptr, 0, nullptr, 0, nullptr, 8, 6, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

void Register(std::u16string_view module, LPCWSTR type, LPCWSTR name, const std::string& data)
{
    ASSERT_TRUE(winx::RegisterResource(module, type, name, data.data(), data.size()));
}

TEST(ResourceDataTest, NamesGiveTypeAndSanitisedName)
{
    Register(u"", u"XML", u"STRINGS", "<main/>");
    Register(u"", RT_HTML, u"PAGE", "<html/>");
    Register(u"", u"TXT", u"MY_NAME", "hyphen");

    const struct {
        const char16_t* name;
        bool found;
        const char* data;
    } cases[] = {
        {u"Strings.xml", true, "<main/>"},
        {u"Page", true, "<html/>"},       // no dot: RT_HTML
        {u"Page.html", false, ""},        // a text type HTML is another type
        {u"my-name.txt", true, "hyphen"}, // '-' looked up as '_'
        {u"Strings.txt", false, ""},
        {u"../Strings.xml", false, ""},
        {u"", false, ""},
    };
    for (const auto& c : cases) {
        CBuffer buffer;
        buffer.Append("previous", 8);
        EXPECT_EQ(LoadResourceData(buffer, c.name), c.found) << CString(c.name).ToUtf8();
        if (c.found) {
            EXPECT_EQ(Contents(buffer), c.data) << CString(c.name).ToUtf8();
        }
    }
}

TEST(ResourceDataTest, ResourceModuleComesBeforeTheMainModule)
{
    Register(u"", u"XML", u"STRINGS", "<main/>");
    Register(u"", u"XML", u"ONLYMAIN", "<only-main/>");
    Register(u"Language", u"XML", u"STRINGS", "<language/>");
    winx::SetResourceInstance(GetModuleHandleW(u"Language"));

    CBuffer buffer;
    ASSERT_TRUE(LoadResourceData(buffer, u"Strings.xml"));
    EXPECT_EQ(Contents(buffer), "<language/>");
    ASSERT_TRUE(LoadResourceData(buffer, u"OnlyMain.xml"));
    EXPECT_EQ(Contents(buffer), "<only-main/>");
    // A module file that does not exist: the resource module, then the main one.
    ASSERT_TRUE(LoadResourceData(buffer, u"NoSuchFolder/strings.xml"));
    EXPECT_EQ(Contents(buffer), "<language/>");
    winx::SetResourceInstance(nullptr);
}

TEST(ResourceDataTest, ModuleFileNamedBeforeTheSlashIsSearched)
{
    Register(u"", u"PNG", u"APP", "main app");
    const std::string path = coralink::testing::TestHome() + "/Images.res";
    WriteModuleFile(path, "png/app", "module app");

    CBuffer buffer;
    ASSERT_TRUE(LoadResourceData(buffer, HomePath("Images.res/app.png")));
    EXPECT_EQ(Contents(buffer), "module app");

    const void* data = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(FindResourceInModules(HomePath("Images.res/app.png"), data, size));
    ASSERT_TRUE(FindResourceInModules(HomePath("Images.res/app.png"), data, size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "module app");

    // A resource the module file lacks is looked for in the main module.
    Register(u"", u"PNG", u"OTHER", "main other");
    ASSERT_TRUE(LoadResourceData(buffer, HomePath("Images.res/other.png")));
    EXPECT_EQ(Contents(buffer), "main other");
    EXPECT_FALSE(LoadResourceData(buffer, HomePath("sub/../Images.res/app.png")));
}

TEST(ResourceDataTest, FilesAreReadWhenAllowed)
{
    Register(u"", u"TXT", u"NOTES", "resource");
    std::ofstream(HomePath("notes.txt").ToUtf8(), std::ios::binary) << "from the file";
    std::ofstream(HomePath("empty.txt").ToUtf8(), std::ios::binary).close();

    CBuffer buffer;
    ASSERT_TRUE(LoadResourceData(buffer, HomePath("notes.txt"), true, false));
    EXPECT_EQ(Contents(buffer), "from the file");
    ASSERT_TRUE(LoadResourceData(buffer, u"notes.txt", false));
    EXPECT_EQ(Contents(buffer), "resource");

    EXPECT_FALSE(LoadFromAppFolder(buffer, HomePath("empty.txt"), false));
    EXPECT_FALSE(LoadFromAppFolder(buffer, HomePath("missing.txt"), false));
    EXPECT_FALSE(LoadFromAppFolder(buffer, u"../notes.txt", true));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(LoadFromAppFolder(buffer, HomePath("x/../notes.txt"), false));
}

int g_hookCalls = 0;

bool FillingHook(CBuffer& buffer, const char16_t*, bool)
{
    ++g_hookCalls;
    return buffer.SetBytes("hooked", 6);
}

bool NestingHook(CBuffer& buffer, const char16_t* name, bool mayReadFiles)
{
    ++g_hookCalls;
    // The nested load takes the normal way, without the hook.
    CBuffer inner;
    if (!LoadResourceData(inner, name, mayReadFiles))
        return false;
    return buffer.SetBytes("nested:", 7) && buffer.Append(inner.GetData(), inner.GetSize());
}

TEST(ResourceDataTest, HookComesFirstAndIsNotReentered)
{
    Register(u"", u"TXT", u"HOOKED", "resource");
    CBuffer buffer;

    g_hookCalls = 0;
    EXPECT_EQ(SetResourceDataHook(FillingHook), nullptr);
    ASSERT_TRUE(LoadResourceData(buffer, u"anything.at.all"));
    EXPECT_EQ(Contents(buffer), "hooked");

    EXPECT_EQ(SetResourceDataHook(NestingHook), &FillingHook);
    ASSERT_TRUE(LoadResourceData(buffer, u"hooked.txt"));
    EXPECT_EQ(Contents(buffer), "nested:resource");
    EXPECT_EQ(g_hookCalls, 2);

    SetResourceDataHook(nullptr);
    ASSERT_TRUE(LoadResourceData(buffer, u"hooked.txt"));
    EXPECT_EQ(Contents(buffer), "resource");
}

}  // namespace
