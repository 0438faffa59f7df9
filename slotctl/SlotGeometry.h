// Integer geometry and colour rules of the slot control and its port picker,
// kept free of the windowing toolkit so that they can be checked on their own.
#pragma once

#include <cstdint>
#include <span>

namespace k71q::slotctl {

// A Windows RECT: right and bottom are outside the rectangle.
struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const WinRect&) const = default;
};

// PtInRect: right and bottom edges excluded; an empty or inverted rectangle holds nothing.
bool PtInRect(const WinRect& rect, int x, int y);

// Colours known to the summary rule (0x00BBGGRR).
inline constexpr uint32_t kColorRed = 0x0000FF;
inline constexpr uint32_t kColorOrange = 0x0080FF;
inline constexpr uint32_t kColorYellow = 0x00FFFF;
inline constexpr uint32_t kColorGreen = 0x00FF00;
inline constexpr uint32_t kColorBlack = 0x000000;
inline constexpr uint32_t kColorWhite = 0xFFFFFF;

// The colour of the port circle: the highest-ranked known colour among the
// ports (red, orange, yellow, green, black), white when there is none.
uint32_t SummaryColor(std::span<const uint32_t> portColors);

// The port circle's box for the bounds of the last drawing, in the control's
// own client coordinates.
WinRect GetCircleRect(const WinRect& bounds);
// The circle's box grown to the full width of the bounds: where a click picks a port.
WinRect CircleHitZone(const WinRect& bounds);
bool HitCircle(const WinRect& bounds, int x, int y);

// The port picker's template is sized for eight rows of this client size.
inline constexpr int kPickerTemplateWidth = 120;
inline constexpr int kPickerTemplateHeight = 128;
inline constexpr int kPickerTemplateRows = 8;

// Row i (from 0) of a picker with numPorts rows in the given client rectangle;
// without fullWidth the port's 10 x 10 circle.
WinRect GetPortRect(const WinRect& client, int numPorts, int i, bool fullWidth);
// Client size of a picker for numPorts ports (half the template's width when no port has a name).
int PickerWidth(bool anyName);
int PickerHeight(int numPorts);

}  // namespace k71q::slotctl
