#pragma once
// What the window core knows of accessibility objects: the WM_GETOBJECT
// object ids, the IAccessible interface's identity, and the hand-over of an
// object through a WM_GETOBJECT answer (LresultFromObject) and back
// (ObjectFromLresult), in this process.
//
// The answer of LresultFromObject is a number that stands for one reference
// to the object; ObjectFromLresult takes it back once. Numbers never claimed
// are dropped, oldest first, once more than a few hundred wait, and at exit.
//
// Threads: any.

#include "platform/Com.h"
#include "platform/Window.h"

// WM_GETOBJECT object ids (lParam).
inline constexpr LONG OBJID_WINDOW = 0;
inline constexpr LONG OBJID_CLIENT = -4;

// The accessibility interface of a window or control. Its operations are
// declared with the accessibility bases that implement them; the window
// core passes objects on by their identity only.
struct IAccessible : IUnknown {
    static constexpr IID Iid = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    using Base = IUnknown;
};
inline constexpr IID IID_IAccessible = IAccessible::Iid;

// The WM_GETOBJECT answer for `object` (a positive number), or a failure
// HRESULT (E_INVALIDARG for a null object, E_NOINTERFACE when it does not
// have `iid`).
LRESULT LresultFromObject(REFIID iid, WPARAM wParam, LPUNKNOWN object);
// The object an answer stands for, with a reference, as `iid`; the answer
// is used up. E_INVALIDARG for a number that stands for nothing.
HRESULT ObjectFromLresult(LRESULT result, REFIID iid, WPARAM wParam, void** object);
