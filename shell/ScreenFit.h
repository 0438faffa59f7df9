#pragma once
// Top-level windows that the program grows stay whole on their screen: the
// program moves them back itself rather than leave that to the window manager.
#include <QtCore/QSize>

class QWidget;

namespace k71q::shell {

// Resizes the window to `size`, cut to what its screen's available area
// holds beside the window's frame, and moves it back (up and left) as far as
// it must go to lie whole inside that area. Returns the size asked for.
QSize ResizeWithinScreen(QWidget* window, QSize size);

// The pixels by which the window system may round a window's side at its
// screen's scale: 1 at a fractional scale, where a side set in device pixels
// rounds either way, else 0.
int RoundingSlack(const QWidget* window);

// Whether `got` is what a window manager that keeps windows inside the
// available area makes of the request `asked`: each side as asked, or cut
// where the frame meets the area's edge (at the window's place, or when it
// spans the area).
bool IsCutToScreen(const QWidget* window, QSize asked, QSize got);

}  // namespace k71q::shell
