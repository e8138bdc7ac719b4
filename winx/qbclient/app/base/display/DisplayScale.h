#pragma once
// The display scale and the sizes derived from it.
//
// The user interface is laid out in pixels that grow with the display's
// resolution. DisplayScalePercent is the one program-wide scale (100 at 96
// dots per inch) that drawing and layout code reads; it is set while the
// program-wide objects are built and later replaced by the image loader with
// the scale of the image library it chose. A base size B at P percent is B
// exactly at 100 %, else the nearest whole number to P / 100 × B with exact
// halves toward minus infinity (RoundHalfDown).

#include "platform/Gdi.h"  // COLORREF
#include "platform/Types.h"

#include <array>
#include <atomic>

// The program-wide display scale in percent.
extern std::atomic<INT> DisplayScalePercent;

// The screen's scale, read afresh on each call: the larger of its horizontal
// and vertical logical resolution over 96, in percent, rounded half down.
INT GetScreenDpiPercent();

// A base size at a scale, kept exactly at 100 %. The integer form saturates
// at the limits of 32 bits.
INT ScaleByPercent(INT base, INT percent);
float ScaleByPercent(float base, INT percent);

// A base size scaled by the program-wide scale, recomputed only when the
// scale changed since the last call. Owned by one user-interface thread.
class CDpiScaledValue {
public:
    constexpr explicit CDpiScaledValue(INT base) : m_base(base), m_percent(100), m_value(base) {}

    INT Get();
    INT GetBase() const { return m_base; }

private:
    INT m_base;
    INT m_percent;  // the scale of m_value
    INT m_value;
};

// The default sizes, metrics and system colours that several pages, dialogs
// and controls use, computed once while the program-wide objects are built
// (after DisplayScalePercent) and never recomputed when the display changes.
// Sizes marked "screen" follow the screen's scale at that moment, those
// marked "program" the program-wide scale.
struct CDisplayDefaults {
    CDisplayDefaults();

    // Page windows (screen): width, height.
    INT accountBindPageWidth, accountBindPageHeight;              // 1000 x 645
    INT wechatAuthPageWidth, wechatAuthPageHeight;                // 440 x 600
    INT commEngineMessagePageWidth, commEngineMessagePageHeight;  // 600 x 400
    INT salesforceExportPageWidth, salesforceExportPageHeight;    // 400 x 320
    // The screen's scale in percent, kept by the reminders (screen).
    INT reminderScalePercent;
    // Positions of the five stacked cards of the multi-select animations: the
    // horizontal offsets from the centre, then the vertical offsets; the
    // material library's (screen) and the notes' (program).
    std::array<float, 10> materialMultiSelectCardOffsets;
    std::array<float, 10> notesMultiSelectCardOffsets;

    // Scaled values of the note view: a spacing of 10 and the menu height.
    CDpiScaledValue noteViewSpacing;
    CDpiScaledValue noteViewMenuHeight;

    // System metrics, in device pixels.
    INT spinnerScrollBarWidth;  // SM_CXVSCROLL
    INT alertFrameWidth;        // SM_CXFRAME
    INT alertFrameHeight;       // SM_CYFRAME
    INT alertFiftyScrollWidths;  // 50 x SM_CXVSCROLL
    INT alertTenScrollWidths;    // 10 x SM_CXVSCROLL
    // System colours.
    COLORREF sharedWithHotLightColor;  // COLOR_HOTLIGHT
    COLORREF noteViewWindowColor;      // COLOR_WINDOW
};

// The program's display defaults; valid between InitProgramStatics and
// TermProgramStatics.
CDisplayDefaults& DisplayDefaults();
