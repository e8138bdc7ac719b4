#pragma once
// The sizes of the tooltip popover's text: the word-wrap width (300 pixels
// at the program-wide display scale), the unscaled 9-pixel margins around
// the text, and its background colour. The popover window measures the text
// at the wrap width and asks these for its ideal size and text placement.

#include "qbclient/app/base/display/DisplayScale.h"

#include "platform/Gdi.h"
#include "platform/Types.h"
#include "platform/Window.h"

class CTooltipPopoverLayout {
public:
    static constexpr INT kTextMargin = 9;
    static constexpr INT kBaseWrapWidth = 300;
    static constexpr COLORREF kBackground = 0xF7F9F9;  // red 249, green 249, blue 247

    // The wrap width at the current display scale.
    INT GetWrapWidth() { return m_wrapWidth.Get(); }
    // The popover's content size for the measured text: 9 pixels on each side.
    SIZE GetIdealSize(const RECT& measuredText) const;
    // Where the text control goes inside the content rectangle.
    RECT GetTextRect(const RECT& content) const;

private:
    CDpiScaledValue m_wrapWidth{kBaseWrapWidth};
};
