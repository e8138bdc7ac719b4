#include "qbink/ink/InkMessage.h"

namespace kx::ink {

void InkMessage::freeStrings()
{
    id.reset();
    ver.reset();
    user.reset();
    firstName.reset();
    lastName.reset();
    addrFrom.reset();
    addrTo.reset();
    addrCc.reset();
    addrBcc.reset();
    subject.reset();
}

void InkMessage::takePaper(const Paper& paper)
{
    paperColour = static_cast<int32_t>(swapRedBlue(paper.paperColour));
    gridColour = static_cast<int32_t>(swapRedBlue(paper.gridColour));
    gridVer = paper.gridVer;
    gridHor = paper.gridHor;
}

Paper InkMessage::givePaper() const
{
    return Paper{swapRedBlue(static_cast<uint32_t>(paperColour)), swapRedBlue(static_cast<uint32_t>(gridColour)),
                 gridVer, gridHor};
}

void InkMessage::takePrefs(const CtrlPrefs& prefs)
{
    brushType = prefs.brushType;
    brushWidth = prefs.brushWidth;
    brushColour = static_cast<int32_t>(swapRedBlue(prefs.brushColour));
    ctrlFlags = prefs.ctrlFlags;
}

CtrlPrefs InkMessage::givePrefs() const
{
    return CtrlPrefs{brushType, brushWidth, swapRedBlue(static_cast<uint32_t>(brushColour)), ctrlFlags};
}

int32_t InkMessage::resolutionFactor() const
{
    const int32_t factor = sizeHor / 640;
    return factor < 1 ? 1 : factor;
}

}  // namespace kx::ink
