#include "qbclient/core/net/DeviceCredentials.h"

#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/crypto/Scramble.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CString Scrambled(const char16_t* plain)
{
    // The rule is its own inverse.
    CString scrambled;
    return UnscrambleString(scrambled, plain);
}

// The UTF-16LE text that a Base64 credential stands for.
CString DecodeCredential(const CString& credential, size_t& byteCount)
{
    const std::string ascii = credential.ToUtf8();
    std::vector<BYTE> bytes(ascii.size());
    byteCount = Base64Decode(ascii.c_str(), static_cast<int>(ascii.size()), bytes.data(),
                             static_cast<UINT>(bytes.size()));
    std::u16string text;
    for (size_t i = 0; i + 1 < byteCount; i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return CString(text);
}

}  // namespace

TEST(DeviceCredentialsTest, AddsTheThreeMembers)
{
    CJSONObject body;
    body.AddString(u"image", u"kept");
    AddDeviceCredentials(&body, {u"1234567890", u"workstation"},
                         {Scrambled(u"client-identifier-1"), Scrambled(u"s3cret-s3cret-16")});

    EXPECT_EQ(body.GetStringOrEmpty(u"image"), CString(u"kept"));
    EXPECT_EQ(body.GetStringOrEmpty(u"deviceId"), CString(u"1234567890"));
    EXPECT_EQ(body.GetStringOrEmpty(u"deviceDesc"), CString(u"workstation"));

    const CString credential = body.GetStringOrEmpty(u"credential");
    EXPECT_EQ(credential.GetLength() % 4, 0);
    size_t byteCount = 0;
    EXPECT_EQ(DecodeCredential(credential, byteCount), CString(u"client-identifier-1:s3cret-s3cret-16"));
    EXPECT_EQ(byteCount % 2, 0u);
}

TEST(DeviceCredentialsTest, EmptyTextsStillGiveEveryMember)
{
    CJSONObject body;
    AddDeviceCredentials(&body, {u"42", u""}, {Scrambled(u"id"), Scrambled(u"secret")});
    CString text;
    EXPECT_TRUE(body.GetString(u"deviceDesc", text));
    EXPECT_TRUE(text.IsEmpty());
    size_t byteCount = 0;
    EXPECT_EQ(DecodeCredential(body.GetStringOrEmpty(u"credential"), byteCount), CString(u"id:secret"));

    AddDeviceCredentials(nullptr, {u"42", u""}, {});  // nothing to do, and no crash
}
