#pragma once
// What the program reads of the display before it has a window: the screen's
// logical resolution, system metrics and system colours.
//
// These are read while the program-wide objects are built, before any
// display is attached, so the default source needs none: the headless
// metrics of a 96 dpi screen with the system's default sizes and colours.
// The environment variable CORALINK_DPI overrides the resolution ("120", or
// "144x120" for different horizontal and vertical resolutions); sizes that
// follow the resolution are scaled with it. A display, once attached, may
// install a source of its own.

#include "platform/Gdi.h"  // COLORREF
#include "platform/Types.h"

// GetSystemMetrics indices the program reads.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXPADDEDBORDER = 92;

// GetSysColor indices.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;

// The screen's logical resolution in dots per inch.
struct ScreenResolution {
    int x = 96;
    int y = 96;
};

class IDisplayMetrics {
public:
    virtual ~IDisplayMetrics() = default;
    // LOGPIXELSX and LOGPIXELSY of the screen.
    virtual ScreenResolution GetScreenResolution() const = 0;
    // GetSystemMetrics: 0 for an index it does not know.
    virtual int GetSystemMetric(int index) const = 0;
    // GetSysColor: 0 (black) for an index it does not know.
    virtual COLORREF GetSysColor(int index) const = 0;
};

// The display-less source described above.
class CHeadlessDisplayMetrics : public IDisplayMetrics {
public:
    // Reads CORALINK_DPI now; a value that is not one or two whole numbers
    // from 48 to 960 is ignored.
    CHeadlessDisplayMetrics();
    explicit CHeadlessDisplayMetrics(ScreenResolution resolution) : m_resolution(resolution) {}

    ScreenResolution GetScreenResolution() const override { return m_resolution; }
    int GetSystemMetric(int index) const override;
    COLORREF GetSysColor(int index) const override;

    // The resolution a CORALINK_DPI text asks for; false when it is not valid.
    static bool ParseResolution(const char* text, ScreenResolution& out);

private:
    ScreenResolution m_resolution;
};

// The source in use: the headless one unless another was installed.
const IDisplayMetrics& DisplayMetrics();
// Installs a source (not owned; it must outlive its use); null goes back to
// the headless one.
void SetDisplayMetrics(const IDisplayMetrics* metrics);
