/*
 * Computes where the port circle and the picker's rows lie, which points hit them and which colour
 * sums up the ports. The functions keep no state and work in integers, so divisions round down and
 * the order of operations matters. Hit testing builds on drawing geometry: HitCircle tests the
 * zone that CircleHitZone grows from GetCircleRect's box.
 */
#include "slotctl/SlotGeometry.h"

#include <algorithm>

namespace k71q::slotctl {

bool PtInRect(const WinRect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// One pass: red ends it, any other colour replaces only a lower-ranked one. Green, yellow, black
// gives yellow, as black cannot displace it.
uint32_t SummaryColor(std::span<const uint32_t> portColors)
{
    uint32_t summary = kColorWhite;
    for (uint32_t color : portColors) {
        switch (color) {
        case kColorRed:
            return kColorRed;
        case kColorOrange:
            summary = kColorOrange;
            break;
        case kColorYellow:
            if (summary != kColorOrange)
                summary = kColorYellow;
            break;
        case kColorGreen:
            if (summary != kColorYellow && summary != kColorOrange)
                summary = kColorGreen;
            break;
        case kColorBlack:
            if (summary != kColorOrange && summary != kColorGreen && summary != kColorYellow)
                summary = kColorBlack;
            break;
        default:
            break;  // unknown colours do not rank
        }
    }
    return summary;
}

WinRect GetCircleRect(const WinRect& bounds)
{
    WinRect rc = bounds;
    rc.top += 2;
    rc.bottom -= 2;
    const int w = rc.Width();
    const int h = rc.Height();
    const int b = rc.bottom;
    // Narrow bounds take the radius from the width. For 11 x 100, w = 11 and h = 96, so r = 2 * 2
    // - 1 = 3 and the box is (2, 90, 8, 96).
    int r = (2 * w >= h) ? h / 4 : 2 * (w / 4) - 1;
    r = std::min(r, h / 4 - 2);
    return WinRect{w / 2 - r, b - 2 * r - 2, w / 2 + r, b - 2};
}

WinRect CircleHitZone(const WinRect& bounds)
{
    WinRect circle = GetCircleRect(bounds);
    // For 11 x 100, d = (11 - 6) / 2 = 2 and the zone is (0, 88, 10, 98).
    const int d = (bounds.Width() - circle.Width()) / 2;
    return WinRect{circle.left - d, circle.top - d, circle.right + d, circle.bottom + d};
}

bool HitCircle(const WinRect& bounds, int x, int y)
{
    return PtInRect(CircleHitZone(bounds), x, y);
}

WinRect GetPortRect(const WinRect& client, int numPorts, int i, bool fullWidth)
{
    WinRect rc = client;
    rc.top += 2;
    rc.bottom -= 2;
    // Zero ports must not divide. Ten rows in a height of 162 give s = 158 / 10 = 15, so row 2 is
    // centred at y = 45 - 7 = 38.
    const int s = numPorts > 0 ? rc.Height() / numPorts : 0;
    const int y = s * (i + 1) - s / 2;
    return WinRect{rc.left + 3, y - 5, fullWidth ? rc.right : rc.left + 13, y + 5};
}

int PickerWidth(bool anyName)
{
    return anyName ? kPickerTemplateWidth : kPickerTemplateWidth / 2;
}

int PickerHeight(int numPorts)
{
    return numPorts * kPickerTemplateHeight / kPickerTemplateRows + 2;
}

}  // namespace k71q::slotctl
