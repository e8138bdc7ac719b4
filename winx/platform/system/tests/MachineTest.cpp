#include "platform/Machine.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

TEST(MachineTest, ComputerNameFollowsTheHostName)
{
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    const std::string fullName = host;
    const std::string label = fullName.substr(0, fullName.find('.'));

    DWORD size = 0;
    EXPECT_FALSE(GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, label.size() + 1);

    std::u16string name(size, u'x');
    ASSERT_TRUE(GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size));
    EXPECT_EQ(size, label.size());
    name.resize(size);
    EXPECT_EQ(CString(name).ToUtf8(), label);

    char16_t netbios[64] = {};
    DWORD netbiosSize = 64;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameNetBIOS, netbios, &netbiosSize));
    EXPECT_LE(netbiosSize, 15u);
    EXPECT_EQ(CString(netbios).ToUtf8().find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

TEST(MachineTest, VolumeSerialIsAKeyedDigestOfTheMachineIdentity)
{
    // The derivation: stable, blind to surrounding white space, and different
    // for different identities.
    const DWORD serial = winx::DeriveVolumeSerial("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(winx::DeriveVolumeSerial("0123456789abcdef0123456789abcdef\n"), serial);
    EXPECT_NE(winx::DeriveVolumeSerial("0123456789abcdef0123456789abcdee"), serial);

    std::string machineId;
    if (!winx::ReadWholeFile(u"/etc/machine-id", machineId, 4096))
        GTEST_SKIP() << "this machine has no /etc/machine-id";
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_TRUE(GetVolumeInformationW(u"/", nullptr, 0, &first, nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(GetVolumeInformationW(u"/tmp", nullptr, 0, &second, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, winx::DeriveVolumeSerial(machineId));

    EXPECT_FALSE(GetVolumeInformationW(u"/no/such/folder", nullptr, 0, &first, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(MachineTest, SystemFolderIsTheRoot)
{
    char16_t folder[8] = {};
    EXPECT_EQ(GetSystemWindowsDirectoryW(folder, 1), 2u);
    ASSERT_EQ(GetSystemWindowsDirectoryW(folder, 8), 1u);
    EXPECT_EQ(CString(folder).ToUtf8(), "/");
}

}  // namespace
