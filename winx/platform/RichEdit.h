#pragma once
// The messages of the rich-edit control that the program's edit views
// answer, with their Windows numbers, and the character range they take.

#include "platform/Types.h"
#include "platform/Window.h"

inline constexpr UINT EM_CANUNDO = 0x00C6;
inline constexpr UINT EM_UNDO = 0x00C7;
inline constexpr UINT EM_CANPASTE = WM_USER + 50;
inline constexpr UINT EM_EXSETSEL = WM_USER + 55;
inline constexpr UINT EM_SELECTIONTYPE = WM_USER + 66;
inline constexpr UINT EM_REDO = WM_USER + 84;
inline constexpr UINT EM_CANREDO = WM_USER + 85;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};
