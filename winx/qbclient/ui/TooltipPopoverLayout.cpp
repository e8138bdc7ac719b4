#include "qbclient/ui/TooltipPopoverLayout.h"

SIZE CTooltipPopoverLayout::GetIdealSize(const RECT& measuredText) const
{
    return {measuredText.right - measuredText.left + 2 * kTextMargin,
            measuredText.bottom - measuredText.top + 2 * kTextMargin};
}

RECT CTooltipPopoverLayout::GetTextRect(const RECT& content) const
{
    return {content.left + kTextMargin, content.top + kTextMargin, content.right - kTextMargin,
            content.bottom - kTextMargin};
}
