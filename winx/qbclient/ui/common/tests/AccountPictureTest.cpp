#include "qbclient/ui/common/AccountPicture.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/ui/common/ImageConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A stored account: the base item knows the account's user id, and the
// users list holds the account's own member and another person.
class AccountPictureTest : public attrtest::CAttrTablesTest {
protected:
    static constexpr UINT kAccountUserId = 99;

    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_USERID), kAccountUserId));
        m_self = AddUser(u"me", kAccountUserId);
        m_other = AddUser(u"bob", 42);
    }
    void TearDown() override
    {
        if (CBaseController* controller = CBaseController::Peek())
            controller->SetDatabase(nullptr);
        CAttrTablesTest::TearDown();
    }

    UINT AddUser(const char16_t* name, UINT userId)
    {
        return Create([&](CTran& tran) { return m_base.CreateUserItem(tran, name); },
                      [&](CTran&, CItem& user) {
                          ASSERT_TRUE(SetItemUIntAttr(&user, Aid(AttrDict::USER_ID), userId));
                      });
    }

    void SetPicture(UINT uid, AttrDict attr, const CBuffer& bytes)
    {
        ASSERT_TRUE(m_base.SetBlob(uid, Aid(attr), bytes.GetData(), bytes.GetSize()));
    }

    // A w × h PNG of one colour.
    static CBuffer Png(int width, int height, Gdiplus::Color colour)
    {
        Gdiplus::Bitmap bitmap(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.SetPixel(x, y, colour);
        CBuffer png;
        CWicImageConverter converter;
        EXPECT_TRUE(converter.EncodePng(bitmap, png));
        return png;
    }

    static std::string Bytes(const CBuffer& buffer)
    {
        return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }

    UINT m_self = 0;
    UINT m_other = 0;
};

TEST_F(AccountPictureTest, TheBaseItemsPictureComesFirst)
{
    const CBuffer own = Png(3, 2, Gdiplus::Color(255, 255, 0, 0));
    SetPicture(m_base.GetBaseItemUid(), AttrDict::USER_PHOTOIMAGEDATA, own);
    SetPicture(m_self, AttrDict::USER_IMAGEDATA, Png(5, 5, Gdiplus::Color(255, 0, 0, 255)));

    CBuffer data;
    ASSERT_TRUE(LoadAccountPictureData(m_base, data));
    EXPECT_EQ(Bytes(data), Bytes(own));
    CImage image;
    ASSERT_TRUE(LoadAccountPicture(m_base, image));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPixelValue(1, 1), 0xFFFF0000u);
    EXPECT_TRUE(HasAccountPicture(m_base));
}

TEST_F(AccountPictureTest, WithoutOneTheAccountsOwnMemberPictureIsRead)
{
    const CBuffer member = Png(4, 4, Gdiplus::Color(255, 0, 0, 255));
    SetPicture(m_self, AttrDict::USER_IMAGEDATA, member);
    SetPicture(m_other, AttrDict::USER_IMAGEDATA, Png(6, 6, Gdiplus::Color(255, 0, 255, 0)));
    // An empty stored picture is no picture.
    SetPicture(m_base.GetBaseItemUid(), AttrDict::USER_PHOTOIMAGEDATA, CBuffer());

    CBuffer data;
    ASSERT_TRUE(LoadAccountPictureData(m_base, data));
    EXPECT_EQ(Bytes(data), Bytes(member));
    CImage image;
    ASSERT_TRUE(LoadAccountPicture(m_base, image));
    EXPECT_EQ(image.GetPixelValue(3, 3), 0xFF0000FFu);
}

TEST_F(AccountPictureTest, NoPictureWhenTheMemberIsMissingOrHasNone)
{
    // Only the other person has a picture: the account's member has none.
    SetPicture(m_other, AttrDict::USER_IMAGEDATA, Png(2, 2, Gdiplus::Color(255, 0, 255, 0)));
    CBuffer data;
    data.Append("stale", 5);
    EXPECT_FALSE(LoadAccountPictureData(m_base, data));
    EXPECT_EQ(data.GetSize(), 0u);
    EXPECT_FALSE(HasAccountPicture(m_base));

    // An account whose user id has no member in the users list.
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_USERID), 1234));
    EXPECT_FALSE(LoadAccountPictureData(m_base, data));
    CImage image;
    EXPECT_FALSE(LoadAccountPicture(m_base, image));
    EXPECT_TRUE(image.IsNull());
    CString url(u"stale");
    EXPECT_FALSE(GetAccountPictureDataUrl(m_base, url));
    EXPECT_TRUE(url.IsEmpty());
}

TEST_F(AccountPictureTest, BytesThatDoNotDecodeAreNoImage)
{
    CBuffer broken;
    broken.Append("\x89PNG\r\n\x1a\n-truncated", 18);
    SetPicture(m_base.GetBaseItemUid(), AttrDict::USER_PHOTOIMAGEDATA, broken);
    CBuffer data;
    EXPECT_TRUE(LoadAccountPictureData(m_base, data));
    EXPECT_FALSE(HasAccountPicture(m_base));
    CImage image;
    EXPECT_FALSE(LoadAccountPicture(m_base, image));
    EXPECT_TRUE(image.IsNull());
}

TEST_F(AccountPictureTest, DataUrlsForImageSignaturesOnly)
{
    const CBuffer png = Png(1, 1, Gdiplus::Color(255, 1, 2, 3));
    SetPicture(m_self, AttrDict::USER_IMAGEDATA, png);
    CString url;
    ASSERT_TRUE(GetAccountPictureDataUrl(m_base, url));
    CString expected;
    ASSERT_TRUE(MakeImageDataUrl(png.GetData(), png.GetSize(), expected));
    EXPECT_EQ(url, expected);
    EXPECT_EQ(std::u16string(url.GetString()).rfind(u"data:image/png;base64,iVBORw0KGgo", 0), 0u);

    CBuffer text;
    text.Append("plain text, no image", 20);
    SetPicture(m_self, AttrDict::USER_IMAGEDATA, text);
    EXPECT_FALSE(GetAccountPictureDataUrl(m_base, url));
    EXPECT_TRUE(url.IsEmpty());
}

TEST_F(AccountPictureTest, TheShortFormsReadTheDatabaseTheProcessServes)
{
    const CBuffer png = Png(2, 3, Gdiplus::Color(255, 1, 2, 3));
    SetPicture(m_self, AttrDict::USER_IMAGEDATA, png);
    CBuffer data;
    CImage image;
    CString url;
    EXPECT_FALSE(LoadAccountPictureData(data));
    EXPECT_FALSE(HasAccountPicture());
    EXPECT_FALSE(LoadAccountPicture(image));
    EXPECT_FALSE(GetAccountPictureDataUrl(url));

    CBaseController::Instance()->SetDatabase(&m_base);
    EXPECT_TRUE(LoadAccountPictureData(data));
    EXPECT_EQ(Bytes(data), Bytes(png));
    EXPECT_TRUE(HasAccountPicture());
    EXPECT_TRUE(LoadAccountPicture(image));
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_TRUE(GetAccountPictureDataUrl(url));
}

}  // namespace
