#pragma once
// CUIColor: a colour of the user interface, either a fixed COLORREF or a
// system colour index that is looked up at each use (so it follows the
// display's colours), and the colours that several subsystems share.
//
// A colour keeps the brush and pen it made for painting code and frees them
// when it changes or ends. Each colour object is used by one thread.

#include "platform/Gdi.h"  // COLORREF, RGB
#include "platform/GdiBitmap.h"  // HPEN, HBRUSH
#include "platform/Types.h"

#include <array>

class CUIColor {
public:
    constexpr CUIColor() : m_value(0), m_isSystem(false) {}
    constexpr CUIColor(BYTE red, BYTE green, BYTE blue) : m_value(RGB(red, green, blue)), m_isSystem(false) {}
    constexpr explicit CUIColor(COLORREF color) : m_value(color), m_isSystem(false) {}
    // A system colour (COLOR_WINDOW, ...).
    static constexpr CUIColor FromSystem(int index) { return CUIColor(static_cast<COLORREF>(index), true); }
    // Copies the colour, not the drawing objects made for it.
    constexpr CUIColor(const CUIColor& other) : m_value(other.m_value), m_isSystem(other.m_isSystem) {}
    // Takes the other's colour and frees this one's brush and pen.
    CUIColor& operator=(const CUIColor& other);
    constexpr ~CUIColor()
    {
        if (m_brush || m_pen)
            ReleaseObjects();
    }

    // The colour now: a system colour is read from the display metrics at
    // each call.
    COLORREF GetColor() const;
    bool IsSystemColor() const { return m_isSystem; }
    // The system colour index; -1 for a fixed colour.
    int GetSystemIndex() const { return m_isSystem ? static_cast<int>(m_value) : -1; }

    // A solid brush of the colour, made on first use and kept; a system
    // colour gives the shared system brush, which is neither kept nor freed.
    HBRUSH GetBrush() const;
    // A solid one-pixel pen, made on first use and kept: a system colour's
    // pen keeps the colour it had then.
    HPEN GetPen() const;

    friend bool operator==(const CUIColor& a, const CUIColor& b)
    {
        return a.m_value == b.m_value && a.m_isSystem == b.m_isSystem;
    }

private:
    constexpr CUIColor(COLORREF value, bool isSystem) : m_value(value), m_isSystem(isSystem) {}
    void ReleaseObjects() const;

    COLORREF m_value;
    bool m_isSystem;
    mutable HBRUSH m_brush = nullptr;
    mutable HPEN m_pen = nullptr;
};

// ---- Colours shared by several subsystems ----------------------------------
// Each is built on first request; any thread may ask.

const CUIColor& DialogBackgroundColor();    // RGB(255,255,255)
const CUIColor& LayoutDialogGreyColor();    // RGB(241,241,241)
const CUIColor& LayoutDialogBorderColor();  // RGB(204,204,204), drawn with its pen
const CUIColor& InputFrameColor();          // system COLOR_ACTIVEBORDER
const CUIColor& InputBackgroundColor();     // system COLOR_WINDOW
const CUIColor& BlackColor();               // RGB(0,0,0)
const CUIColor& LinkTextColor();            // RGB(0,102,204)
const CUIColor& BrandGreenColor();          // RGB(45,190,96)
const CUIColor& ContactListColor();         // RGB(203,232,246)
const CUIColor& ShortcutsBarColor();        // RGB(181,188,191)
const CUIColor& SharedWithTextColor();      // RGB(120,120,120)
const CUIColor& TextNotificationTextColor();  // RGB(74,115,134)

inline constexpr COLORREF kBrandGreen = RGB(45, 190, 96);

// ---- The main frame's notification bar -------------------------------------

struct NotificationBarColors {
    CUIColor strong;
    CUIColor light;
    CUIColor text;
};

// The colours of the bar's four kinds of message, 0 to 3; kind 0 is also the
// text notification's pair.
inline const std::array<NotificationBarColors, 4> kNotificationBarColors = {{
    {CUIColor(128, 193, 222), CUIColor(224, 241, 250), CUIColor(0, 0, 0)},
    {CUIColor(45, 190, 96), CUIColor(212, 242, 223), CUIColor(0, 0, 0)},
    {CUIColor(237, 187, 43), CUIColor(251, 241, 212), CUIColor(0, 0, 0)},
    {CUIColor(227, 167, 166), CUIColor(244, 220, 219), CUIColor(0, 0, 0)},
}};
