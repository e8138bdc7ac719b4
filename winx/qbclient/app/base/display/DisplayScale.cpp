#include "qbclient/app/base/display/DisplayScale.h"

#include "qbclient/app/base/display/DisplayMetrics.h"
#include "qbclient/core/text/Rounding.h"

#include <algorithm>

std::atomic<INT> DisplayScalePercent{100};

namespace {

constexpr std::array<float, 10> kMaterialCardOffsets = {30, 42, -62, 63, -5, 141, 127, 112, 92, 113};
constexpr std::array<float, 10> kNotesCardOffsets = {-60, 62, -124, 126, -5, 191, 177, 162, 142, 163};

std::array<float, 10> ScaleAll(const std::array<float, 10>& bases, INT percent)
{
    std::array<float, 10> scaled{};
    std::transform(bases.begin(), bases.end(), scaled.begin(),
                   [percent](float base) { return ScaleByPercent(base, percent); });
    return scaled;
}

}  // namespace

INT GetScreenDpiPercent()
{
    const ScreenResolution resolution = DisplayMetrics().GetScreenResolution();
    const int larger = std::max(resolution.x, resolution.y);
    return static_cast<INT>(RoundHalfDown(larger / 96.0 * 100.0));
}

INT ScaleByPercent(INT base, INT percent)
{
    return ScalePercent(base, percent);
}

float ScaleByPercent(float base, INT percent)
{
    if (percent == 100)
        return base;
    return static_cast<float>(RoundHalfDown(percent / 100.0 * base));
}

INT CDpiScaledValue::Get()
{
    const INT percent = DisplayScalePercent.load();
    if (percent != m_percent) {
        m_value = ScaleByPercent(m_base, percent);
        m_percent = percent;
    }
    return m_value;
}

CDisplayDefaults::CDisplayDefaults()
    : accountBindPageWidth(ScaleByPercent(1000, GetScreenDpiPercent())),
      accountBindPageHeight(ScaleByPercent(645, GetScreenDpiPercent())),
      wechatAuthPageWidth(ScaleByPercent(440, GetScreenDpiPercent())),
      wechatAuthPageHeight(ScaleByPercent(600, GetScreenDpiPercent())),
      commEngineMessagePageWidth(ScaleByPercent(600, GetScreenDpiPercent())),
      commEngineMessagePageHeight(ScaleByPercent(400, GetScreenDpiPercent())),
      salesforceExportPageWidth(ScaleByPercent(400, GetScreenDpiPercent())),
      salesforceExportPageHeight(ScaleByPercent(320, GetScreenDpiPercent())),
      reminderScalePercent(ScaleByPercent(100, GetScreenDpiPercent())),
      materialMultiSelectCardOffsets(ScaleAll(kMaterialCardOffsets, GetScreenDpiPercent())),
      notesMultiSelectCardOffsets(ScaleAll(kNotesCardOffsets, DisplayScalePercent.load())),
      noteViewSpacing(10),
      noteViewMenuHeight(DisplayMetrics().GetSystemMetric(SM_CYMENU)),
      spinnerScrollBarWidth(DisplayMetrics().GetSystemMetric(SM_CXVSCROLL)),
      alertFrameWidth(DisplayMetrics().GetSystemMetric(SM_CXFRAME)),
      alertFrameHeight(DisplayMetrics().GetSystemMetric(SM_CYFRAME)),
      alertFiftyScrollWidths(50 * DisplayMetrics().GetSystemMetric(SM_CXVSCROLL)),
      alertTenScrollWidths(10 * DisplayMetrics().GetSystemMetric(SM_CXVSCROLL)),
      sharedWithHotLightColor(DisplayMetrics().GetSysColor(COLOR_HOTLIGHT)),
      noteViewWindowColor(DisplayMetrics().GetSysColor(COLOR_WINDOW))
{
}
