#pragma once
// IAccessibleDelegate: an owner (a window, a lite control, a layout) that
// makes its accessibility object on demand and disconnects it when it goes.
//
// Only the contract is here; the accessibility bases that implement it come
// with the layout engine's and the lite controls' accessibility companions.
//
// Threads: the owner's window thread.

#include "platform/window/Accessibility.h"
#include "platform/Window.h"

class IAccessibleDelegate {
public:
    // The window the object speaks for.
    virtual HWND GetAccessibleWindow() = 0;
    // The owner's object with a reference for the caller (made on first
    // use); null when it has none.
    virtual IAccessible* GetAccessible() = 0;
    // Disconnects the object (later calls on it fail) and drops the owner's
    // reference.
    virtual void DisconnectAccessible() = 0;
    // Makes the object for the window; null when the window does not exist.
    virtual IAccessible* CreateAccessible(HWND window) = 0;

protected:
    ~IAccessibleDelegate() = default;
};
