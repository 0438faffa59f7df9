#include "shell/KeyLocks.h"

#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// Xlib's macros clash with Qt's names: after every Qt header.
#if defined(K71Q_WITH_XKB) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace k71q::shell {

#if defined(K71Q_WITH_XKB) && QT_CONFIG(xcb)

namespace {

// The indicator numbers of one display, looked up by name once: a keymap
// may put them anywhere.
struct IndicatorNumbers {
    Display* display = nullptr;
    int caps = -1, num = -1, scroll = -1;
};

int IndicatorNumber(Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    int number = -1;
    if (atom == None || !XkbGetNamedIndicator(display, atom, &number, nullptr, nullptr, nullptr)) return -1;
    return number;
}

bool IsLit(unsigned state, int number) { return number >= 0 && number < 32 && (state & (1u << number)) != 0; }

}  // namespace

std::optional<KeyLocks> ReadKeyLocks() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    static IndicatorNumbers numbers;
    if (numbers.display != display) {
        numbers = {display, IndicatorNumber(display, "Caps Lock"), IndicatorNumber(display, "Num Lock"),
                   IndicatorNumber(display, "Scroll Lock")};
    }
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return KeyLocks{IsLit(state, numbers.caps), IsLit(state, numbers.num), IsLit(state, numbers.scroll)};
}

#else

std::optional<KeyLocks> ReadKeyLocks() { return std::nullopt; }

#endif

}  // namespace k71q::shell
