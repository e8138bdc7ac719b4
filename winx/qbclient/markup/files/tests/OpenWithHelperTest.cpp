#include "qbclient/markup/files/OpenWithHelper.h"

#include "../../clipboard/tests/ClipboardFixtures.h"

#include "qbclient/markup/clipboard/EditorHost.h"

#include "platform/Shell.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class CRecordingMenu : public IOpenWithMenu {
public:
    void InsertItem(UINT position, const CString& text, UINT commandId) override
    {
        items.push_back(std::to_string(position) + ":" + text.ToUtf8() + ":" + std::to_string(commandId));
    }
    void InsertSeparator(UINT position) override { items.push_back(std::to_string(position) + ":-"); }

    std::vector<std::string> items;
};

class OpenWithHelperTest : public CClipboardDatabaseTest {
protected:
    void SetUp() override
    {
        CClipboardDatabaseTest::SetUp();
        m_share = m_folder + "/share";
        std::filesystem::create_directories(m_share + "/applications");
        ::setenv("XDG_DATA_DIRS", m_share.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_folder + "/etc").c_str(), 1);
        m_previousOpener = winx::SetShellOpenHook([this](const CString& target) {
            opened.push_back(target.ToUtf8());
            return true;
        });
    }
    void TearDown() override
    {
        winx::SetShellOpenHook(m_previousOpener);
        ::unsetenv("XDG_DATA_DIRS");
        ::unsetenv("XDG_CONFIG_DIRS");
        CClipboardDatabaseTest::TearDown();
    }

    // A desktop entry for an executable program of the test's own.
    void AddApplication(const std::string& id, const std::string& name, const std::string& types,
                        bool programExists = true)
    {
        const std::string program = m_folder + "/bin-" + id;
        if (programExists) {
            std::ofstream(program) << "#!/bin/sh\n";
            ::chmod(program.c_str(), 0700);
        }
        std::ofstream(m_share + "/applications/" + id + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << program << " %f\nMimeType=" << types
            << "\n";
    }

    std::string m_share;
    std::vector<std::string> opened;
    winx::ShellOpenHook m_previousOpener;
};

TEST_F(OpenWithHelperTest, ListsTheApplicationsOfTheResourcesType)
{
    AddApplication("viewer", "Viewer", "image/png;image/jpeg;");
    AddApplication("viewer2", "VIEWER", "image/png;");       // the same friendly name
    AddApplication("editor", "Editor", "image/png;");
    AddApplication("gone", "Gone", "image/png;", false);         // its program is missing
    AddApplication("texts", "Texts", "text/plain;");
    const UINT unnamed = StoreResource("png", u"image/png", u"");
    COpenWithHelper helper(m_base);
    CRecordingMenu menu;
    ASSERT_TRUE(helper.EnumAssocHandlers(menu, 100, 199, MakeResourceUrl(unnamed, 0)));
    EXPECT_EQ(menu.items, (std::vector<std::string>{"0:Editor:100", "1:Viewer:101", "2:-"}));
    CString path;
    ASSERT_TRUE(helper.GetHandlerPath(101, path));
    EXPECT_EQ(path.ToUtf8(), m_folder + "/bin-viewer");
    EXPECT_FALSE(helper.GetHandlerPath(102, path));

    CRecordingMenu oneId;
    ASSERT_TRUE(helper.EnumAssocHandlers(oneId, 7, 7, MakeResourceUrl(unnamed, 0)));
    EXPECT_EQ(oneId.items, (std::vector<std::string>{"0:Editor:7", "1:-"}));

    const UINT noExtension = StoreResource("x", u"image/png", u"README");
    CRecordingMenu none;
    EXPECT_FALSE(helper.EnumAssocHandlers(none, 1, 9, MakeResourceUrl(noExtension, 0)));
    EXPECT_TRUE(none.items.empty());
    EXPECT_FALSE(helper.GetHandlerPath(7, path));  // the list was emptied
}

TEST_F(OpenWithHelperTest, ChoosingAnotherProgramWritesANewFileEachTime)
{
    const UINT resource = StoreResource("picture bytes", u"image/png", u"../holiday.png");
    COpenWithHelper helper(m_base);
    ASSERT_TRUE(helper.ChooseProgram(MakeResourceUrl(resource, 0)));
    ASSERT_TRUE(helper.ChooseProgram(MakeResourceUrl(resource, 0)));
    const std::string folder = helper.GetAttachmentsFolder().ToUtf8();
    EXPECT_EQ(folder, m_folder + "/Attachments/");
    ASSERT_EQ(opened, (std::vector<std::string>{folder + "..holiday.png", folder + "..holiday [2].png"}));
    std::ifstream second(opened[1], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "picture bytes");
    EXPECT_FALSE(helper.ChooseProgram(u"https://example.org/x.png"));
}

}  // namespace
