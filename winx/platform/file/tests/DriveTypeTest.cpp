#include "platform/File.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveTypeTest, FileSystemTypesMapToDriveTypes)
{
    struct Case {
        unsigned long fileSystemType;
        bool removable;
        UINT driveType;
    };
    const Case cases[] = {
        {0xEF53, false, DRIVE_FIXED},        // ext4
        {0xEF53, true, DRIVE_REMOVABLE},     // ext4 on a USB stick
        {0x4D44, true, DRIVE_REMOVABLE},     // FAT
        {0x6969, false, DRIVE_REMOTE},       // NFS
        {0xFF534D42, false, DRIVE_REMOTE},   // CIFS
        {0xFE534D42, false, DRIVE_REMOTE},   // SMB2
        {0x65735546, true, DRIVE_REMOTE},    // FUSE (sshfs, cloud mounts)
        {0x9660, true, DRIVE_CDROM},         // ISO 9660
        {0x15013346, false, DRIVE_CDROM},    // UDF
        {0x01021994, false, DRIVE_RAMDISK},  // tmpfs
        {0x858458F6, false, DRIVE_RAMDISK},  // ramfs
    };
    for (const Case& c : cases)
        EXPECT_EQ(winx::DriveTypeOfFileSystem(c.fileSystemType, c.removable), c.driveType) << std::hex << c.fileSystemType;
}

TEST(DriveTypeTest, PathsAreJudgedByTheirNearestExistingFolder)
{
    const CString home = winx::GetCoralinkHome();
    const UINT homeType = GetDriveTypeW(home);
    EXPECT_NE(homeType, DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeW(home + u"/not/yet/made"), homeType);
    EXPECT_EQ(GetDriveTypeW(u"relative/path"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeW(u""), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_NO_ROOT_DIR);
}

}  // namespace
