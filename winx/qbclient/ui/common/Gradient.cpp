// FillGradientRect: two vertices and one gradient rectangle.

#include "qbclient/ui/common/Gradient.h"

namespace {

TRIVERTEX Vertex(LONG x, LONG y, DWORD color)
{
    const auto channel = [color](int shift) { return static_cast<USHORT>(((color >> shift) & 0xFF) << 8); };
    return TRIVERTEX{x, y, channel(0), channel(8), channel(16), channel(24)};
}

}  // namespace

BOOL FillGradientRect(HDC dc, const RECT& rect, DWORD from, DWORD to, ULONG mode)
{
    TRIVERTEX vertices[2] = {Vertex(rect.left, rect.top, from), Vertex(rect.right, rect.bottom, to)};
    GRADIENT_RECT mesh{0, 1};
    return GradientFill(dc, vertices, 2, &mesh, 1, mode);
}
