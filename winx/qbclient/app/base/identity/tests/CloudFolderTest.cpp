#include "qbclient/app/base/identity/CloudFolder.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// The user's home is the test's (CORALINK_HOME): Dropbox's description file goes to
// ".dropbox/info.json" in it, OneDrive's folder is "OneDrive" in it.
class CloudFolderTest : public ::testing::Test {
protected:
    static std::string Home() { return winx::GetCoralinkHome().ToUtf8(); }

    static void WriteDropboxInfo(const std::string& json)
    {
        ::mkdir((Home() + "/.dropbox").c_str(), 0700);
        std::ofstream(Home() + "/.dropbox/info.json") << json;
    }
    static void MakeOneDrive() { ::mkdir((Home() + "/OneDrive").c_str(), 0700); }
    static CString InHome(const char* relative) { return CString(std::string_view(Home() + relative)); }
};

TEST_F(CloudFolderTest, DrivesOtherThanFixedOrRemovableAreKindTwo)
{
    for (const UINT drive : {DRIVE_REMOTE, DRIVE_CDROM, DRIVE_RAMDISK, DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR})
        EXPECT_EQ(GetCloudFolderKind(u"/media/Dropbox/notes", drive), CLOUD_FOLDER_OTHER) << drive;
    EXPECT_EQ(GetCloudFolderKind(u"\\\\server\\share\\notes"), CLOUD_FOLDER_OTHER);
    EXPECT_EQ(GetCloudFolderKind(u"//server/share/notes"), CLOUD_FOLDER_OTHER);
    EXPECT_EQ(GetCloudFolderKind(u"relative/notes"), CLOUD_FOLDER_OTHER);
    EXPECT_EQ(GetCloudFolderKind(u"/data/notes", DRIVE_FIXED), CLOUD_FOLDER_LOCAL);
    EXPECT_EQ(GetCloudFolderKind(u"/media/usb/notes", DRIVE_REMOVABLE), CLOUD_FOLDER_REMOVABLE);
}

TEST_F(CloudFolderTest, WithoutDescriptionFileTheNameDecides)
{
    EXPECT_EQ(GetCloudFolderKind(u"/data/My Dropbox/Notes", DRIVE_FIXED), CLOUD_FOLDER_DROPBOX);
    MakeOneDrive();
    // The name test comes before OneDrive's folders.
    EXPECT_EQ(GetCloudFolderKind(InHome("/OneDrive/dropbox-notes"), DRIVE_FIXED), CLOUD_FOLDER_DROPBOX);
    EXPECT_EQ(GetCloudFolderKind(InHome("/OneDrive/Documents/notes"), DRIVE_FIXED), CLOUD_FOLDER_ONEDRIVE);
    EXPECT_EQ(GetCloudFolderKind(InHome("/onedrive"), DRIVE_REMOVABLE), CLOUD_FOLDER_ONEDRIVE);
    EXPECT_EQ(GetCloudFolderKind(InHome("/OneDriveBackup"), DRIVE_FIXED), CLOUD_FOLDER_ONEDRIVE);  // no separator test
    EXPECT_EQ(GetCloudFolderKind(InHome("/Documents"), DRIVE_REMOVABLE), CLOUD_FOLDER_REMOVABLE);
}

TEST_F(CloudFolderTest, TheDescriptionFileNamesTheDropboxFolders)
{
    WriteDropboxInfo(R"json({"personal": {"path": "/home/Ann/Dropbox", "host": 1},
                         "business": {"path": "/srv/Dropbox (Team)"}})json");
    CCloudFolderSet folders;
    EXPECT_TRUE(GetDropboxFolders(folders));
    EXPECT_EQ(folders, (CCloudFolderSet{u"/home/ann/dropbox", u"/srv/dropbox (team)"}));

    EXPECT_EQ(GetCloudFolderKind(u"/home/ann/dropbox/Notes", DRIVE_FIXED), CLOUD_FOLDER_DROPBOX);
    EXPECT_EQ(GetCloudFolderKind(u"/home/Ann/Dropbox2", DRIVE_FIXED), CLOUD_FOLDER_DROPBOX);
    // A file was read: the name alone no longer counts.
    EXPECT_EQ(GetCloudFolderKind(u"/backup/Dropbox-old", DRIVE_FIXED), CLOUD_FOLDER_LOCAL);

    // A folder in both clouds is Dropbox's.
    MakeOneDrive();
    WriteDropboxInfo(std::string(R"({"personal": {"path": ")") + Home() + R"(/OneDrive/Shared"}})");
    EXPECT_EQ(GetCloudFolderKind(InHome("/OneDrive/Shared/notes"), DRIVE_FIXED), CLOUD_FOLDER_DROPBOX);
    EXPECT_EQ(GetCloudFolderKind(InHome("/OneDrive/notes"), DRIVE_FIXED), CLOUD_FOLDER_ONEDRIVE);
}

TEST_F(CloudFolderTest, UnreadableDescriptionsCountAsNone)
{
    CCloudFolderSet folders;
    for (const char* json : {"[1, 2]", "{not json", R"({"personal": "x", "business": {"path": 5}})"}) {
        WriteDropboxInfo(json);
        const bool read = GetDropboxFolders(folders);
        EXPECT_TRUE(folders.empty()) << json;
        // An array or broken text is as if there were no file, so the name decides.
        EXPECT_EQ(GetCloudFolderKind(u"/data/dropbox", DRIVE_FIXED), read ? CLOUD_FOLDER_LOCAL : CLOUD_FOLDER_DROPBOX)
            << json;
    }
    EXPECT_FALSE(GetOneDriveFolders(folders));

    CJSONReader reader;
    const auto object = reader.ParseObject(u"{\"s\": \"text\", \"n\": 1}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(GetJsonStringMember(object.get(), u"s", u"none"), u"text");
    EXPECT_EQ(GetJsonStringMember(object.get(), u"n", u"none"), u"none");
    EXPECT_EQ(GetJsonStringMember(object.get(), u"missing", u"none"), u"none");
    EXPECT_EQ(GetJsonStringMember(nullptr, u"s", u"none"), u"none");
}

}  // namespace
