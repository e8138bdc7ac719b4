#pragma once
// Nearest-value arithmetic for display scaling and progress texts.

#include "platform/Types.h"

// The nearest whole value; exact halves go toward minus infinity
// (2.5 gives 2, -2.5 gives -3).
double RoundHalfDown(double x);

// Maps x from [x0, x1] onto [y0, y1] and clamps the result into the range
// between y0 and y1 (whichever is smaller is the lower bound). y1 when x0
// equals x1.
double LinearMapClamped(double x, double x0, double x1, double y0, double y1);

// value scaled by percent / 100, rounded with RoundHalfDown; exactly the value
// at 100 %.
INT ScalePercent(INT value, INT percent);
