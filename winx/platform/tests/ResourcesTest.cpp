#include "platform/Resources.h"

#include "platform/Error.h"
#include "platform/Folders.h"

#include "testing/TempHome.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ZipEntry {
    std::string name;
    std::string data;
};

// Writes a zip archive with stored (uncompressed) entries.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of a resource, or nothing (with the last error) when absent.
std::optional<std::string> ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC resource = FindResourceW(module, name, type);
    if (!resource)
        return std::nullopt;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    return std::string(data, SizeofResource(module, resource));
}

CString Wide(const std::string& utf8)
{
    return CString(std::string_view(utf8));
}

TEST(ResourcesTest, FilesEmbeddedByTheBuildAreFoundByTypeAndName)
{
    const std::string expected = "Hello from an embedded file.\n";
    // The file name's stem, with its hyphen made an underscore, and its
    // extension as a text type; case does not matter.
    EXPECT_EQ(ResourceBytes(nullptr, u"Hello_World", u"txt"), expected);
    EXPECT_EQ(ResourceBytes(nullptr, u"HELLO_WORLD", u"TXT"), expected);
    // A file without extension is an RT_HTML resource.
    EXPECT_EQ(ResourceBytes(nullptr, u"page", RT_HTML), "<p>page</p>");
    EXPECT_EQ(ResourceBytes(nullptr, u"page", u"#23"), "<p>page</p>");

    // The second call put the text files, typed RCDATA, in a module of its own.
    HMODULE module = GetModuleHandleW(u"embeddedtestmodule");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ResourceBytes(module, u"Hello_World", RT_RCDATA), expected);
    EXPECT_EQ(ResourceBytes(module, u"page", RT_RCDATA), std::nullopt);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(ResourceBytes(module, u"page", RT_HTML), std::nullopt);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST(ResourcesTest, RunTimeRegistrationReplacesAndRefusesParentComponents)
{
    EXPECT_TRUE(winx::RegisterResource(u"Extra", u"js", u"Script", "one", 3));
    EXPECT_TRUE(winx::RegisterResource(u"Extra", u"JS", u"SCRIPT", "two!", 4));
    EXPECT_EQ(ResourceBytes(GetModuleHandleW(u"Extra"), u"script", u"js"), "two!");
    EXPECT_TRUE(winx::RegisterResource(u"Extra", u"js", u"script", nullptr, 0));
    EXPECT_EQ(ResourceBytes(GetModuleHandleW(u"Extra"), u"script", u"js"), std::nullopt);

    for (const char16_t* name : {u"..", u"../secret", u"a/../b", u"a\\..\\b", u"dir/.."})
        EXPECT_FALSE(winx::RegisterResource(u"", u"txt", name, "x", 1)) << CString(name).ToUtf8();
    EXPECT_FALSE(winx::RegisterResource(u"", u"..", u"name", "x", 1));
    EXPECT_EQ(FindResourceW(nullptr, u"../secret", u"txt"), nullptr);

    static const unsigned char bytes[] = {1, 2, 3};
    const winx::EmbeddedResource table[] = {
        {"bin", "Good", bytes, sizeof bytes},
        {"bin", "../Bad", bytes, sizeof bytes},
        {"bin", "", bytes, sizeof bytes},
    };
    EXPECT_EQ(winx::RegisterEmbeddedResources("Tables", table, 3), 1u);
    EXPECT_NE(FindResourceW(GetModuleHandleW(u"Tables"), u"good", u"BIN"), nullptr);

    EXPECT_FALSE(winx::HasParentComponent(u"a..b/..c"));
    EXPECT_TRUE(winx::HasParentComponent(u"x/../y"));
}

TEST(ResourcesTest, ModuleFileIsReadFromItsZipEntries)
{
    const std::string path = coralink::testing::TestHome() + "/Images.qbres";
    WriteZip(path, {{"png/App", "PNG BYTES"},
                    {"#23/Strings", "<strings/>"},
                    {"txt/../outside", "refused"},
                    {"README", "not a resource"},
                    {"folder/", ""}});

    HMODULE module = LoadLibraryExW(Wide(path), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(ResourceBytes(module, u"app", u"PNG"), "PNG BYTES");
    EXPECT_EQ(ResourceBytes(module, u"STRINGS", RT_HTML), "<strings/>");
    EXPECT_EQ(ResourceBytes(module, u"../outside", u"txt"), std::nullopt);
    EXPECT_EQ(ResourceBytes(module, u"outside", u"txt"), std::nullopt);
    EXPECT_EQ(GetModuleHandleW(u"images.QBRES"), module);

    // Loading again counts a reference on the same module.
    EXPECT_EQ(LoadLibraryExW(Wide(path), nullptr, LOAD_LIBRARY_AS_DATAFILE), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(ResourceBytes(module, u"app", u"png"), "PNG BYTES");
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(FindResourceW(module, u"app", u"png"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(module));
}

TEST(ResourcesTest, BadModuleFilesAreRefused)
{
    const std::string home = coralink::testing::TestHome();
    WriteAll(home + "/text.qbres", "this is not a zip archive");
    WriteZip(home + "/corrupt.qbres", {{"txt/Note", "ABCDEFGHIJKLMNOP"}});
    std::string bytes = ReadAll(home + "/corrupt.qbres");
    const std::size_t at = bytes.find("ABCDEFGHIJKLMNOP");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = 'x';  // the stored entry no longer matches its checksum
    WriteAll(home + "/corrupt.qbres", bytes);

    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {home + "/missing.qbres", ERROR_MOD_NOT_FOUND},
        {home, ERROR_MOD_NOT_FOUND},
        {home + "/text.qbres", ERROR_BAD_EXE_FORMAT},
        {home + "/corrupt.qbres", ERROR_BAD_EXE_FORMAT},
        {home + "/sub/../text.qbres", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(Wide(c.path), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST(ResourcesTest, ProgramVersionComesFromTheBuild)
{
    const CString program = winx::GetModuleFilePath();
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeW(program, &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    EXPECT_FALSE(GetFileVersionInfoW(program, 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, block.data()));

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(std::string(text), std::string(CORALINK_PROJECT_VERSION).substr(0, std::string(text).size()));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\productname", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Coralink");
    EXPECT_EQ(length, 9u);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    EXPECT_EQ(*static_cast<const DWORD*>(value), 0x04B00409u);
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\NoSuchKey", &value, &length));
}

TEST(ResourcesTest, VersionOfOtherFiles)
{
    const std::string home = coralink::testing::TestHome();
    WriteAll(home + "/plain.txt", "plain");
    WriteZip(home + "/Lang.qbres", {{"#16/#1", "FileVersion=1.2.3.4\r\nSvnRevision=77\n"}});

    EXPECT_EQ(GetFileVersionInfoSizeW(Wide(home + "/plain.txt"), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"NTDLL.DLL", nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    const CString module = Wide(home + "/Lang.qbres");
    std::vector<BYTE> block(GetFileVersionInfoSizeW(module, nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(module, 0, static_cast<DWORD>(block.size()), block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00030004u);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\SvnRevision", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"77");
}

TEST(ResourcesTest, ResourceInstanceFallsBackToTheMainModule)
{
    EXPECT_EQ(winx::GetResourceInstance(), GetModuleHandleW(nullptr));
    const std::string path = coralink::testing::TestHome() + "/Lang.qbres";
    WriteZip(path, {{"txt/Only", "x"}});
    HMODULE module = LoadLibraryExW(Wide(path), nullptr, 0);
    ASSERT_NE(module, nullptr);
    winx::SetResourceInstance(module);
    EXPECT_EQ(winx::GetResourceInstance(), module);
    // Unloading the module in use ends its use.
    FreeLibrary(module);
    EXPECT_EQ(winx::GetResourceInstance(), GetModuleHandleW(nullptr));
}

}  // namespace
