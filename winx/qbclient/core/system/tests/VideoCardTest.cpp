#include "qbclient/core/system/VideoCard.h"

#include "platform/File.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class VideoCardTest : public ::testing::Test {
protected:
    VideoCardTest() : m_root(coralink::testing::TestHome() + "/sys")
    {
        std::filesystem::create_directories(m_root / "drm");
        WriteText(m_root / "pci.ids",
                  "# comment\n10de  NVIDIA Corporation\n\t1eb8  TU104GL [Tesla T4]\n"
                  "\t\t10de 12a2  Subsystem line\n1002  Advanced Micro Devices, Inc. [AMD/ATI]\n");
    }

    void AddCard(const std::string& name, const std::string& vendor, const std::string& device,
                 const std::string& vram = "")
    {
        const auto folder = m_root / "drm" / name / "device";
        WriteText(folder / "vendor", vendor + "\n");
        WriteText(folder / "device", device + "\n");
        WriteText(folder / "uevent", "DRIVER=testdriver\nPCI_ID=X\n");
        if (!vram.empty())
            WriteText(folder / "mem_info_vram_total", vram + "\n");
    }

    void Read(CVideoCardList& cards)
    {
        GetVideoCards(cards, (m_root / "drm").string(), (m_root / "pci.ids").string());
    }

    std::filesystem::path m_root;
};

TEST_F(VideoCardTest, NoCardGivesNoReport)
{
    CVideoCardList cards;
    Read(cards);
    EXPECT_TRUE(cards.empty());
    CString report = u"left over";
    EXPECT_FALSE(FormatVideoCardReport(cards, report));
    EXPECT_TRUE(report.IsEmpty());
}

TEST_F(VideoCardTest, CardsAreNamedFromTheirIdsInNumberOrder)
{
    AddCard("card10", "0x1002", "0x73bf", "17163091968");
    AddCard("card2", "0x10de", "0x1eb8");
    AddCard("card2-HDMI-A-1", "0x10de", "0x1eb8");  // a connector, not a card
    AddCard("card3", "garbage", "0x1eb8");          // unreadable ids: skipped
    CVideoCardList cards;
    Read(cards);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->name, CString(u"NVIDIA Corporation TU104GL [Tesla T4]"));
    EXPECT_EQ(cards[0]->adapterRam, 0u);
    EXPECT_EQ(cards[1]->name, CString(u"Advanced Micro Devices, Inc. [AMD/ATI]"));  // device not listed
    EXPECT_EQ(cards[1]->adapterRam, 0xFFFFFFFFu);  // more than 32 bits can hold

    CString report;
    ASSERT_TRUE(FormatVideoCardReport(cards, report));
    EXPECT_EQ(report.Find(u"Video card 1:\r\n\tName:           NVIDIA Corporation TU104GL [Tesla T4]\r\n"), 0);
    EXPECT_GT(report.Find(u"Video card 2:\r\n"), 0);
    EXPECT_GT(report.Find(u"\tRefresh Rate:   0 Hz\r\n\tDriver version: \r\n"), 0);
}

}  // namespace
