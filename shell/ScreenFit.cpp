/*
 * Works out how a window and its frame fit the available area of its screen, both to resize the
 * window and to judge the size it ended up with. Sizes passed in and out exclude the frame, whose
 * share is added or taken off inside; without a screen no limit applies.
 */
#include "shell/ScreenFit.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace k71q::shell {
namespace {

QRect AvailableArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QSize ResizeWithinScreen(QWidget* window, QSize size) {
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) {
        window->resize(size);
        return size;
    }
    const QRect outer = window->frameGeometry();
    const QSize decoration = outer.size() - window->size();
    size = size.boundedTo(available.size() - decoration);
    const QSize outerGrown = size + decoration;
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1919, a frame
    // at 1500 that grows to 600 wide goes to min(1500, 1320) = 1320. The outer max keeps the left
    // and top edges inside.
    const QPoint place(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outerGrown.width())),
                       std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outerGrown.height())));
    // Moved first, so that no window manager meets the larger size at the
    // old place and cuts it. A window never shown is placed by the window manager.
    if (window->windowHandle() && place != outer.topLeft()) window->move(place);
    window->resize(size);
    return size;
}

int RoundingSlack(const QWidget* window) {
    const qreal ratio = window->devicePixelRatioF();
    return ratio == std::floor(ratio) ? 0 : 1;
}

bool IsCutToScreen(const QWidget* window, QSize asked, QSize got) {
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) return got == asked;
    const QRect outer = window->frameGeometry();
    const QSize decoration = outer.size() - window->size();
    const int slack = RoundingSlack(window);
    // In an area 1920 wide starting at 0, with the frame at 1500 and 10 of decoration, roomHere is
    // 410 and roomAll 1910. Asked for 600 with no slack, 410 passes and 500 does not. A side
    // larger than asked fails.
    auto side = [slack](int want, int have, int roomHere, int roomAll) {
        return have == want ||
               (have < want && (std::abs(have - roomHere) <= slack || std::abs(have - roomAll) <= slack));
    };
    return side(asked.width(), got.width(), available.right() + 1 - outer.left() - decoration.width(),
                available.width() - decoration.width()) &&
           side(asked.height(), got.height(), available.bottom() + 1 - outer.top() - decoration.height(),
                available.height() - decoration.height());
}

}  // namespace k71q::shell
