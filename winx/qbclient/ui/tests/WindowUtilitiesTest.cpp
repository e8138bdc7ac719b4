#include "qbclient/ui/WindowUtilities.h"

#include "platform/Display.h"

#include <gtest/gtest.h>

namespace {

class WindowUtilitiesTest : public ::testing::Test {
protected:
    // One monitor with a task bar of 40 pixels at the bottom.
    void SetUp() override { winx::NullDisplay().SetMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}}); }
    void TearDown() override { winx::NullDisplay().SetMonitors({}); }
};

TEST_F(WindowUtilitiesTest, MoveRectIntoWorkAreaShiftsWithoutResizing)
{
    struct Case {
        const char* what;
        RECT rect;
        bool moved;
        RECT expected;
    };
    const Case cases[] = {
        {"50 px left of the work area", {-50, 100, 250, 300}, true, {0, 100, 300, 300}},
        {"over both edges: right only", {-10, 100, 1300, 300}, true, {0, 100, 1310, 300}},
        {"below the work area", {100, 900, 400, 1000}, true, {100, 884, 400, 984}},
        {"inside", {100, 100, 400, 300}, false, {100, 100, 400, 300}},
        {"on no monitor", {5000, 5000, 5300, 5200}, false, {5000, 5000, 5300, 5200}},
        {"corner off screen, body on it", {-100, -100, 200, 200}, true, {0, 0, 300, 300}},
    };
    for (const Case& c : cases) {
        RECT rect = c.rect;
        EXPECT_EQ(MoveRectIntoWorkArea(rect), c.moved) << c.what;
        EXPECT_TRUE(EqualRect(&rect, &c.expected)) << c.what << ": " << rect.left << "," << rect.top;
    }
}

TEST_F(WindowUtilitiesTest, TheTextColourFollowsTheSystemColour)
{
    EXPECT_EQ(GetWindowTextColor().GetSystemIndex(), COLOR_WINDOWTEXT);
    winx::NullDisplay().SetSysColor(COLOR_WINDOWTEXT, RGB(10, 20, 30));
    EXPECT_EQ(GetWindowTextColor().GetColor(), RGB(10, 20, 30));
    winx::NullDisplay().SetSysColor(COLOR_WINDOWTEXT, winx::DefaultSysColor(COLOR_WINDOWTEXT));
}

class CAccessibleObject : public CComRefCounted<IAccessible> {};

class CDelegate : public IAccessibleDelegate {
public:
    HWND GetAccessibleWindow() override { return nullptr; }
    IAccessible* GetAccessible() override
    {
        if (!m_object)
            m_object = winx::MakeComObject<CAccessibleObject>();
        m_object->AddRef();
        return m_object.p;
    }
    void DisconnectAccessible() override
    {
        ++disconnects;
        m_object.Release();
    }
    IAccessible* CreateAccessible(HWND) override { return nullptr; }

    CComPtr<CAccessibleObject> m_object;
    int disconnects = 0;
};

TEST_F(WindowUtilitiesTest, OnlyTheClientObjectIsAnsweredAndDestroyDisconnects)
{
    CDelegate owner;
    LRESULT result = -1;
    // Object ids other than OBJID_CLIENT, and alternate maps, are left alone.
    EXPECT_FALSE(HandleAccessibleWindowMessage(owner, nullptr, WM_GETOBJECT, 0, OBJID_WINDOW, result, 0));
    EXPECT_FALSE(HandleAccessibleWindowMessage(owner, nullptr, WM_GETOBJECT, 0, OBJID_CLIENT, result, 1));
    EXPECT_FALSE(HandleAccessibleWindowMessage(owner, nullptr, WM_SIZE, 0, 0, result, 0));

    ASSERT_TRUE(HandleAccessibleWindowMessage(owner, nullptr, WM_GETOBJECT, 0, static_cast<LPARAM>(0xFFFFFFFCu),
                                              result, 0));
    ASSERT_GT(result, 0);
    IAccessible* handed = nullptr;
    ASSERT_EQ(ObjectFromLresult(result, IID_IAccessible, 0, reinterpret_cast<void**>(&handed)), S_OK);
    EXPECT_EQ(handed, static_cast<IAccessible*>(owner.m_object.p));
    handed->Release();
    // An answer is taken back once.
    EXPECT_EQ(ObjectFromLresult(result, IID_IAccessible, 0, reinterpret_cast<void**>(&handed)), E_INVALIDARG);

    EXPECT_FALSE(HandleAccessibleWindowMessage(owner, nullptr, WM_DESTROY, 0, 0, result, 0));
    EXPECT_EQ(owner.disconnects, 1);
}

}  // namespace
