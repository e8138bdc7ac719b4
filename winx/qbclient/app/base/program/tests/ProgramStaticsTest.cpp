#include "qbclient/app/base/program/ProgramStatics.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Ipc.h"
#include "qbclient/app/base/display/DisplayMetrics.h"
#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/app/base/program/SeededRandom.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool StartsWith(const CString& text, const std::string& prefix)
{
    return text.ToUtf8().rfind(prefix, 0) == 0;
}

TEST(ProgramStaticsTest, BuildsEverythingInOrderUnderAFreshHome)
{
    const std::string previousHome = std::getenv("CORALINK_HOME");
    const std::string home = coralink::testing::TestHome() + "/second-home";
    TermProgramStatics();
    ::setenv("CORALINK_HOME", home.c_str(), 1);
    CHeadlessDisplayMetrics screen(ScreenResolution{120, 120});
    SetDisplayMetrics(&screen);

    InitProgramStatics();

    // 1, 2: the registry, then the options and the application object with
    // its log, all in the new home.
    EXPECT_TRUE(FileExists(CString(std::string_view(home + "/config/registry.db"))));
    EXPECT_TRUE(OptionsRegistryStore().WriteDword(7, u"ProgramStaticsTest"));
    EXPECT_TRUE(StartsWith(Global::Instance().GetLog().GetFile().GetPath(), home + "/"));
    // 3: a fresh session table, the clipboard formats registered first.
    EXPECT_TRUE(StartsWith(winx::SessionAtomTablePath(), home + "/run/"));
    EXPECT_EQ(CF_RTF, winx::kFirstSessionAtom);
    EXPECT_NE(QBCD_PROCESSCMDLINE, 0u);
    EXPECT_NE(QB_COMMAND, 0u);
    // 4: the texts.
    EXPECT_EQ(ProgramTexts().Get(LanguageDefaultText::UntitledNote), CString(u"Untitled note"));
    // 5: the scale comes before the defaults that read it.
    EXPECT_EQ(DisplayScalePercent.load(), 125);
    EXPECT_EQ(DisplayDefaults().notesMultiSelectCardOffsets[0], -75.0f);
    EXPECT_EQ(DisplayDefaults().accountBindPageHeight, 806);
    // 6: the generators.
    SyncPollingRandom().NextByte();
    AnalyticsSamplingRandom().NextByte();
    AnalyticsEventSamplingRandom().NextByte();

    // Back to the test's own home for the rest of the process.
    TermProgramStatics();
    SetDisplayMetrics(nullptr);
    ::setenv("CORALINK_HOME", previousHome.c_str(), 1);
    InitProgramStatics();
    EXPECT_EQ(DisplayScalePercent.load(), 100);
}

}  // namespace
