#include "platform/Crypto.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace winx;

namespace {

std::string KeyFile()
{
    return ToNativePath(GetDataProtectionKeyPath().GetString());
}

std::vector<BYTE> Protect(const std::string& text)
{
    std::vector<BYTE> blob;
    EXPECT_TRUE(ProtectData(text.data(), text.size(), blob));
    return blob;
}

bool Unprotect(const std::vector<BYTE>& blob, std::string& text)
{
    std::vector<BYTE> data;
    if (!UnprotectData(blob.data(), blob.size(), data))
        return false;
    text.assign(data.begin(), data.end());
    return true;
}

}  // namespace

TEST(CryptoTest, SealedBlobsOpenOnlyWithTheirKeyAndUnchanged)
{
    const std::vector<BYTE> blob = Protect("correct horse");
    const std::vector<BYTE> empty = Protect("");
    struct stat info {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    std::string text;
    ASSERT_TRUE(Unprotect(blob, text));
    EXPECT_EQ(text, "correct horse");
    ASSERT_TRUE(Unprotect(empty, text));
    EXPECT_EQ(text, "");
    // Two seals of one text differ (a fresh nonce each).
    EXPECT_NE(Protect("correct horse"), blob);
    const std::string secret = "correct horse";
    EXPECT_EQ(std::search(blob.begin(), blob.end(), secret.begin(), secret.end()), blob.end());

    // Any changed byte, a cut blob and a blob of another format fail.
    for (size_t i = 0; i < blob.size(); ++i) {
        std::vector<BYTE> changed = blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(Unprotect(changed, text)) << "byte " << i;
    }
    EXPECT_FALSE(Unprotect(std::vector<BYTE>(blob.begin(), blob.end() - 1), text));
    const std::vector<BYTE> windowsBlob = {0x01, 0x00, 0x00, 0x00, 0xD0, 0x8C, 0x9D, 0xDF, 0x01, 0x15, 0xD1, 0x11,
                                           0x8C, 0x7A, 0x00, 0xC0, 0x4F, 0xC2, 0x97, 0xEB, 0x01, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_FALSE(Unprotect(windowsBlob, text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

    // Another user's key (another key file) cannot open it; a new key is
    // made for the next seal once the file is gone.
    std::filesystem::remove(KeyFile());
    EXPECT_FALSE(Unprotect(blob, text));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    const std::vector<BYTE> other = Protect("x");
    EXPECT_FALSE(Unprotect(blob, text));
    ASSERT_TRUE(Unprotect(other, text));

    // A key file others may read is refused rather than used.
    ASSERT_EQ(::chmod(KeyFile().c_str(), 0644), 0);
    EXPECT_FALSE(Unprotect(other, text));
    std::vector<BYTE> refused;
    EXPECT_FALSE(ProtectData("x", 1, refused));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_EQ(::chmod(KeyFile().c_str(), 0600), 0);
    EXPECT_TRUE(Unprotect(other, text));
}
