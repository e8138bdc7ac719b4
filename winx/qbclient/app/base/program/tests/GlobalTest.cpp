#include "qbclient/app/base/program/Global.h"

#include "platform/Thread.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <future>

TEST(GlobalTest, ProgramStaticsBuildTheApplicationObject)
{
    Global& global = Global::Instance();
    EXPECT_EQ(global.GetMainThreadId(), GetCurrentThreadId());
    EXPECT_EQ(global.GetMainWindow(), nullptr);
    EXPECT_EQ(global.GetDatabase(), nullptr);
    EXPECT_TRUE(global.GetLog().GetFile().IsOpen());
    CString path;
    EXPECT_EQ(OptionsRegistryStore().GetKeyPath(path).ToUtf8(), "Software\\Halvora Tamsu\\Coralink");
    InitProgramStatics();  // a second call changes nothing
    EXPECT_EQ(&Global::Instance(), &global);
}

TEST(GlobalTest, TerminatingSignal)
{
    CAppTerminating& terminating = Global::Instance().GetTerminating();
    EXPECT_FALSE(terminating.IsSet());
    auto waitForIt = std::async(std::launch::async, [&terminating] {
        return WaitForSingleObject(terminating.GetEvent(), 10000);
    });
    terminating.Set();
    EXPECT_EQ(waitForIt.get(), WAIT_OBJECT_0);
    EXPECT_TRUE(terminating.IsSet());
    EXPECT_TRUE(terminating.IsSet());  // manual reset: it stays set
    EXPECT_FALSE(terminating.IsSessionEnding());

    CAppTerminating sessionEnd;
    sessionEnd.SetSessionEnding();
    EXPECT_TRUE(sessionEnd.IsSessionEnding());
    EXPECT_TRUE(sessionEnd.IsSet());
}

TEST(GlobalTest, XmlHttpComApartment)
{
    Global& global = Global::Instance();
    EXPECT_EQ(global.GetXmlHttpRequestComInitFlag(), COINIT_DISABLE_OLE1DDE);
    global.XmlHttpRequestApartmentThreaded = true;
    EXPECT_EQ(global.GetXmlHttpRequestComInitFlag(), COINIT_APARTMENTTHREADED);
}
