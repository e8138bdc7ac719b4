#include "qbclient/app/base/display/UIColor.h"

#include "qbclient/app/base/display/DisplayMetrics.h"

COLORREF CUIColor::GetColor() const
{
    return m_isSystem ? DisplayMetrics().GetSysColor(static_cast<int>(m_value)) : m_value;
}

CUIColor& CUIColor::operator=(const CUIColor& other)
{
    if (this != &other) {
        ReleaseObjects();
        m_value = other.m_value;
        m_isSystem = other.m_isSystem;
    }
    return *this;
}

void CUIColor::ReleaseObjects() const
{
    if (m_brush)
        DeleteObject(m_brush);
    if (m_pen)
        DeleteObject(m_pen);
    m_brush = nullptr;
    m_pen = nullptr;
}

HBRUSH CUIColor::GetBrush() const
{
    if (m_brush)
        return m_brush;
    if (m_isSystem)
        return GetSysColorBrush(static_cast<int>(m_value));
    m_brush = CreateSolidBrush(m_value);
    return m_brush;
}

HPEN CUIColor::GetPen() const
{
    if (!m_pen)
        m_pen = CreatePen(PS_SOLID, 0, GetColor());
    return m_pen;
}

// Each shared colour is one function-local object, built on first request.

const CUIColor& DialogBackgroundColor()
{
    static const CUIColor color(255, 255, 255);
    return color;
}

const CUIColor& LayoutDialogGreyColor()
{
    static const CUIColor color(241, 241, 241);
    return color;
}

const CUIColor& LayoutDialogBorderColor()
{
    static const CUIColor color(204, 204, 204);
    return color;
}

const CUIColor& InputFrameColor()
{
    static const CUIColor color(CUIColor::FromSystem(COLOR_ACTIVEBORDER));
    return color;
}

const CUIColor& InputBackgroundColor()
{
    static const CUIColor color(CUIColor::FromSystem(COLOR_WINDOW));
    return color;
}

const CUIColor& BlackColor()
{
    static const CUIColor color(0, 0, 0);
    return color;
}

const CUIColor& LinkTextColor()
{
    static const CUIColor color(0, 102, 204);
    return color;
}

const CUIColor& BrandGreenColor()
{
    static const CUIColor color(kBrandGreen);
    return color;
}

const CUIColor& ContactListColor()
{
    static const CUIColor color(203, 232, 246);
    return color;
}

const CUIColor& ShortcutsBarColor()
{
    static const CUIColor color(181, 188, 191);
    return color;
}

const CUIColor& SharedWithTextColor()
{
    static const CUIColor color(120, 120, 120);
    return color;
}

const CUIColor& TextNotificationTextColor()
{
    static const CUIColor color(74, 115, 134);
    return color;
}
