#pragma once
// What the program reads of the display before it has a window: the screen's
// logical resolution, system metrics and system colours.
//
// These are read while the program-wide objects are built. The default
// source is the platform's display in use (platform/Display.h): the
// null display unless a real one was installed, with its CORALINK_DPI
// resolution. Tests may install a source of their own, or build a headless
// source at a fixed resolution.

#include "platform/Gdi.h"  // COLORREF
#include "platform/Types.h"
#include "platform/Display.h"  // SM_*, COLOR_*, ScreenResolution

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

// A source with the default sizes and colours of the platform at a
// resolution.
class CHeadlessDisplayMetrics : public IDisplayMetrics {
public:
    // The display's resolution now (CORALINK_DPI on the null display).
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

// The source in use: the display's own answers unless another was installed.
const IDisplayMetrics& DisplayMetrics();
// Installs a source (not owned; it must outlive its use); null goes back to
// the headless one.
void SetDisplayMetrics(const IDisplayMetrics* metrics);
