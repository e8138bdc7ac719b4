// The bootstrap profiles: their XML form, the built-in default and its
// resource, the selection rules, and the copy kept on the base item.

#include "qbclient/store/account/BootstrapProfiles.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/xml/XMLDocument.h"

#include <gtest/gtest.h>

namespace {

CBootstrapProfiles Load(const char16_t* xml, bool expected = true)
{
    CXMLDocument document;
    EXPECT_TRUE(document.LoadText(xml, std::char_traits<char16_t>::length(xml)));
    CBootstrapProfiles profiles;
    EXPECT_EQ(profiles.LoadFromXml(document), expected);
    return profiles;
}

constexpr const char16_t* kTwoProfiles =
    u"<bootstrap_info active_profile='SECOND'>"
    u"<profile name='first'><settings service_host='a.example' enable_google='1' enable_twitter_sharing='true'/>"
    u"</profile><profile name='second'><settings service_host='B.example'/></profile></bootstrap_info>";

TEST(BootstrapProfilesTest, ReadAndSelect)
{
    CBootstrapProfiles profiles = Load(kTwoProfiles);
    ASSERT_EQ(profiles.GetProfiles().size(), 2u);
    // "active_profile" ignores case; only "1" is a true flag.
    EXPECT_EQ(profiles.GetActiveIndex(), 1u);
    EXPECT_EQ(profiles.GetProfileNamesText(), u"first,second[1]");
    const CBootstrapProfile& first = profiles.GetProfiles()[0];
    EXPECT_TRUE(first.features[CBootstrapProfile::GoogleSignIn]);
    EXPECT_FALSE(first.features[CBootstrapProfile::TwitterSharing]);

    EXPECT_TRUE(profiles.HasServiceHost(u"b.EXAMPLE"));
    EXPECT_TRUE(profiles.SelectProfileByServiceHost(u"A.example"));
    EXPECT_EQ(profiles.GetActiveIndex(), 0u);
    EXPECT_TRUE(profiles.SelectProfileByServiceHost(u"a.example"));  // found, though nothing changed
    EXPECT_FALSE(profiles.SelectProfileByServiceHost(u"c.example"));
    EXPECT_FALSE(profiles.SelectProfileByName(u"nobody"));
    EXPECT_TRUE(profiles.SelectProfileByName(u"Second"));
    EXPECT_TRUE(profiles.SelectProfileByName(u""));
    EXPECT_EQ(profiles.GetActiveIndex(), 0u);

    // No profiles: the active profile is the empty one.
    CBootstrapProfiles empty = Load(u"<bootstrap_info/>");
    EXPECT_TRUE(empty.GetProfiles().empty());
    EXPECT_TRUE(empty.GetActiveProfile().name.IsEmpty());
    // A profile without settings fails the load; those before it stay.
    CBootstrapProfiles broken = Load(u"<bootstrap_info><profile name='a'><settings/></profile>"
                                     u"<profile name='b'/></bootstrap_info>",
                                     false);
    EXPECT_EQ(broken.GetProfiles().size(), 1u);
    Load(u"<other/>", false);
}

TEST(BootstrapProfilesTest, WriteAndReadBackAndTheResourceIsTheDefault)
{
    CBootstrapProfiles profiles = Load(kTwoProfiles);
    CXMLDocument document;
    ASSERT_TRUE(profiles.SaveToXml(document));
    CBootstrapProfiles again;
    ASSERT_TRUE(again.LoadFromXml(document));
    EXPECT_EQ(again.GetProfiles(), profiles.GetProfiles());
    EXPECT_EQ(again.GetActiveIndex(), 1u);
    // Index 0 writes no "active_profile".
    profiles.SelectProfileByName(nullptr);
    ASSERT_TRUE(profiles.SaveToXml(document));
    CString unused;
    EXPECT_FALSE(document.GetRoot()->GetAttribute(u"active_profile", unused));

    CBootstrapProfiles builtIn;
    builtIn.SetDefaultProfiles();
    CXMLDocument resource;
    ASSERT_TRUE(resource.LoadFile(u"BootstrapInfo.xml", false));
    CBootstrapProfiles fromResource;
    ASSERT_TRUE(fromResource.LoadFromXml(resource));
    EXPECT_EQ(fromResource.GetProfiles(), builtIn.GetProfiles());
    EXPECT_EQ(builtIn.GetActiveProfile().name, u"Quillbox-China");
    EXPECT_TRUE(builtIn.GetActiveProfile().features[CBootstrapProfile::SharedNotebooks]);
}

TEST(BootstrapProfilesTest, TheBuiltInHostIsASetting)
{
    CRegistryStore settings;
    ASSERT_TRUE(settings.SetPath(kOptionsKeyPath, u"Bootstrap"));
    ASSERT_TRUE(settings.WriteString(u"127.0.0.1:8443", u"ServiceHost"));
    const CBootstrapProfile profile = GetBuiltInBootstrapProfile();
    EXPECT_EQ(profile.serviceHost, u"127.0.0.1:8443");
    EXPECT_EQ(profile.supportUrl, u"https://help.quillbox.cn/hc/");
    ASSERT_TRUE(settings.DeleteValue(u"ServiceHost"));
    EXPECT_EQ(GetBuiltInBootstrapProfile().serviceHost, u"app.quillbox.cn");
}

class BootstrapInfoStoreTest : public attrtest::CAttrTablesTest {};

TEST_F(BootstrapInfoStoreTest, ProfilesRoundTripThroughTheBaseItem)
{
    CBootstrapProfiles read;
    EXPECT_FALSE(m_base.LoadBootstrapInfo(read));
    CBootstrapProfiles profiles = Load(kTwoProfiles);
    ASSERT_TRUE(m_base.SaveBootstrapInfo(profiles));
    Reopen();
    ASSERT_TRUE(m_base.LoadBootstrapInfo(read));
    EXPECT_EQ(read.GetProfiles(), profiles.GetProfiles());
    EXPECT_EQ(read.GetActiveIndex(), 1u);
}

}  // namespace
