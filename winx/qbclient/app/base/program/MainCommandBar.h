#pragma once
// The main frame's command bar as the application object sees it: the
// program's popup menus are tracked through it, so that keyboard cues and
// the menu bar's own state follow them. The main frame registers its
// command bar with the application object when it makes it.

#include "platform/Types.h"
#include "platform/Window.h"

class IMainCommandBar {
public:
    // Whether the bar is showing a menu already.
    virtual bool IsMenuActive() const = 0;
    // Tracks the popup for the main frame; TrackPopupMenuEx's answer.
    virtual UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y) = 0;

protected:
    ~IMainCommandBar() = default;
};
