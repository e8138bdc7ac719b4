#pragma once
// Fonts and text: logical fonts (LOGFONTW) laid out with pango and drawn
// with cairo, metrics and extents, TextOutW and DrawTextW, and the system's
// non-client fonts.
//
// Face names of Windows (Tahoma, Segoe UI, Calibri, Arial, Times New Roman,
// Lucida Console, the Chinese faces) reach Debian fonts through the
// program's own fontconfig alias file ("fonts.conf" of the resources, see
// Fonts.h): aliases change what draws, never what counts as installed.
// Text is drawn with grey antialiasing and fixed hinting (slight, metrics
// on), so the same text gives the same pixels on every machine with these
// fonts. A height in a LOGFONTW is in pixels (negative: character height,
// positive: cell height); CreateFontW callers convert points with
// LOGPIXELSY, as on Windows.
//
// Plain GDI text mixes the text colour into the destination by glyph
// coverage and leaves the alpha byte as GDI leaves it (CSurface::Kind).

#include "platform/GdiDc.h"

struct HFONT__;
using HFONT = HFONT__*;

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct NONCLIENTMETRICSW {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
    int iPaddedBorderWidth;
};
static_assert(sizeof(NONCLIENTMETRICSW) == 504);

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;

// DrawTextW flags.
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_MODIFYSTRING = 0x00010000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;

HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
// Draws at (x, y), the top-left corner of the text's cell; an opaque
// background mode fills the cell with the background colour first.
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);

// Lays out and draws text in a rectangle. `length` -1 means up to the NUL.
// Rules (where Windows leaves them undocumented, these are ours):
// - "&" marks the next character as the mnemonic, drawn underlined unless
//   DT_HIDEPREFIX; "&&" is one "&"; DT_NOPREFIX turns both off.
// - DT_SINGLELINE ignores line breaks; otherwise lines break at "\n" and,
//   with DT_WORDBREAK, between words where the rectangle's width ends.
// - Ellipses apply to text laid out in one line: DT_END_ELLIPSIS cuts the
//   end of a text that does not fit and ends it with "…"; DT_WORD_ELLIPSIS
//   cuts after the last whole word that fits; DT_PATH_ELLIPSIS keeps the
//   text from the last "\" or "/" on and cuts before it. DT_MODIFYSTRING
//   writes the cut text back into `text` (never past the text given).
// - DT_CALCRECT draws nothing: the rectangle keeps its left and top, its
//   right becomes left + the widest line (single lines that are cut keep
//   the rectangle's width) and its bottom top + the lines' height.
// - DT_VCENTER and DT_BOTTOM place a single line; DT_CENTER and DT_RIGHT
//   place each line.
// Answers the height of the text (0 on failure).
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

// SPI_GETNONCLIENTMETRICS only: the caption, small caption, menu, status
// and message fonts (the 9-point default face at the screen's LOGPIXELSY).
// The size field is not checked beyond being at least the fonts' end.
BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT winIni);

namespace winx {

// The logical font a handle holds (the default GUI font for a bad handle).
LOGFONTW FontOfHandle(HFONT font);
// The default GUI font: the dialog face at 9 points of the screen's
// LOGPIXELSY.
LOGFONTW DefaultGuiFont();

}  // namespace winx
