#include "platform/gtk/KeyMap.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <iterator>

namespace winx {
namespace {

struct CKeyvalKey {
    guint keyval;
    BYTE key;
};

// Sorted by key value.
constexpr CKeyvalKey kKeys[] = {
    {GDK_KEY_space, 0x20},       {GDK_KEY_exclam, '1'},        {GDK_KEY_quotedbl, 0xDE},
    {GDK_KEY_numbersign, '3'},   {GDK_KEY_dollar, '4'},        {GDK_KEY_percent, '5'},
    {GDK_KEY_ampersand, '7'},    {GDK_KEY_apostrophe, 0xDE},   {GDK_KEY_parenleft, '9'},
    {GDK_KEY_parenright, '0'},   {GDK_KEY_asterisk, '8'},      {GDK_KEY_plus, 0xBB},
    {GDK_KEY_comma, 0xBC},       {GDK_KEY_minus, 0xBD},        {GDK_KEY_period, 0xBE},
    {GDK_KEY_slash, 0xBF},       {GDK_KEY_colon, 0xBA},        {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_less, 0xBC},        {GDK_KEY_equal, 0xBB},        {GDK_KEY_greater, 0xBE},
    {GDK_KEY_question, 0xBF},    {GDK_KEY_at, '2'},            {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},   {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_asciicircum, '6'},
    {GDK_KEY_underscore, 0xBD},  {GDK_KEY_grave, 0xC0},        {GDK_KEY_braceleft, 0xDB},
    {GDK_KEY_bar, 0xDC},         {GDK_KEY_braceright, 0xDD},   {GDK_KEY_asciitilde, 0xC0},
    {GDK_KEY_ISO_Left_Tab, 0x09}, {GDK_KEY_BackSpace, 0x08},   {GDK_KEY_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},       {GDK_KEY_Return, 0x0D},       {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Scroll_Lock, 0x91}, {GDK_KEY_Escape, 0x1B},       {GDK_KEY_Home, 0x24},
    {GDK_KEY_Left, 0x25},        {GDK_KEY_Up, 0x26},           {GDK_KEY_Right, 0x27},
    {GDK_KEY_Down, 0x28},        {GDK_KEY_Page_Up, 0x21},      {GDK_KEY_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},         {GDK_KEY_Print, 0x2C},        {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Menu, 0x5D},        {GDK_KEY_Num_Lock, 0x90},     {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_KP_Home, 0x24},     {GDK_KEY_KP_Left, 0x25},      {GDK_KEY_KP_Up, 0x26},
    {GDK_KEY_KP_Right, 0x27},    {GDK_KEY_KP_Down, 0x28},      {GDK_KEY_KP_Page_Up, 0x21},
    {GDK_KEY_KP_Page_Down, 0x22}, {GDK_KEY_KP_End, 0x23},      {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_KP_Delete, 0x2E},   {GDK_KEY_KP_Multiply, 0x6A},  {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Separator, 0x6C}, {GDK_KEY_KP_Subtract, 0x6D}, {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},   {GDK_KEY_Shift_L, 0x10},      {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},   {GDK_KEY_Control_R, 0x11},    {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Meta_L, 0x12},      {GDK_KEY_Meta_R, 0x12},       {GDK_KEY_Alt_L, 0x12},
    {GDK_KEY_Alt_R, 0x12},       {GDK_KEY_Super_L, 0x5B},      {GDK_KEY_Super_R, 0x5C},
    {GDK_KEY_Delete, 0x2E},
};

static_assert(std::is_sorted(std::begin(kKeys), std::end(kKeys),
                             [](const CKeyvalKey& a, const CKeyvalKey& b) { return a.keyval < b.keyval; }));

// Scan codes of the keys whose Linux key code is not their scan code.
struct CExtendedScan {
    guint16 code;  // Linux (evdev) key code
    WORD scan;
};
constexpr CExtendedScan kExtendedScans[] = {
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47}, {103, 0x48},
    {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52},
    {111, 0x53}, {119, 0x45}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
};

// X key codes are Linux key codes plus 8.
constexpr guint16 kXKeycodeOffset = 8;

}  // namespace

BYTE VirtualKeyOfKeyval(guint keyval)
{
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return static_cast<BYTE>('A' + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return static_cast<BYTE>('A' + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return static_cast<BYTE>('0' + (keyval - GDK_KEY_0));
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return static_cast<BYTE>(0x60 + (keyval - GDK_KEY_KP_0));
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return static_cast<BYTE>(0x70 + (keyval - GDK_KEY_F1));
    const auto found = std::lower_bound(std::begin(kKeys), std::end(kKeys), keyval,
                                        [](const CKeyvalKey& entry, guint value) { return entry.keyval < value; });
    return found != std::end(kKeys) && found->keyval == keyval ? found->key : 0;
}

WORD ScanCodeOfKeycode(guint16 keycode)
{
    if (keycode < kXKeycodeOffset)
        return 0;
    const auto code = static_cast<guint16>(keycode - kXKeycodeOffset);
    if (code < 0x59)
        return code;
    for (const CExtendedScan& entry : kExtendedScans) {
        if (entry.code == code)
            return entry.scan;
    }
    return 0;
}

}  // namespace winx
