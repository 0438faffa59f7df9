/*
 * Tracks the Caps, Num and Scroll Lock indicators through the X keyboard extension. Construction
 * subscribes to indicator events, installs a native event filter and reads the starting state.
 * After that a matching event, or an explicit reread, passes a bit mask to one setter, which
 * reports whether anything changed, and the callback runs only on a change. Built without XCB
 * support, the same class consists of stubs that report no locks.
 */
#include "shell/KeyLocks.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <utility>

#if defined(K71Q_WITH_XKB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
// The C header names a member "explicit".
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <string_view>
#endif

namespace k71q::shell {

#if defined(K71Q_WITH_XKB) && QT_CONFIG(xcb)

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Rejects -1, the number of an indicator that was not found, and anything past bit 31, where the
// shift would be undefined. State 5 with number 2 tests 5 & 4 and is lit.
bool IsLit(unsigned state, int number) { return number >= 0 && number < 32 && (state & (1u << number)) != 0; }

}  // namespace

KeyLockWatcher::KeyLockWatcher(std::function<void()> onChange) : m_onChange(std::move(onChange)) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!extension || !extension->present) return;
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) return;
    // Adds the indicator notifications to what the connection has selected;
    // the server sends them whichever program has the keyboard.
    constexpr uint16_t kIndicatorState = XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_xkb_select_events_checked(c, XCB_XKB_ID_USE_CORE_KBD, kIndicatorState, 0, kIndicatorState, 0, 0,
                                         nullptr)));
    if (error) return;
    // Read does nothing until the event base is set. As events are selected before it runs, a
    // change during the read still arrives as a notification. Its result is ignored, so
    // construction never calls onChange.
    m_eventBase = extension->first_event;
    QCoreApplication::instance()->installNativeEventFilter(this);
    Read();
}

void KeyLockWatcher::Reread() {
    if (Read() && m_onChange) m_onChange();
}

bool KeyLockWatcher::Read() {
    xcb_connection_t* c = m_eventBase >= 0 ? Connection() : nullptr;
    if (!c) return false;
    // A keymap may put the indicators anywhere: they are found by name.
    constexpr std::string_view kNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    xcb_intern_atom_cookie_t atoms[3];
    // Requests go out together before a reply is awaited, so three names cost about one wait. The
    // 1 asks for existing atoms only: an unknown name yields none and is skipped below.
    for (int i = 0; i < 3; ++i)
        atoms[i] = xcb_intern_atom(c, 1, static_cast<uint16_t>(kNames[i].size()), kNames[i].data());
    const xcb_xkb_get_indicator_state_cookie_t stateCookie = xcb_xkb_get_indicator_state(c, XCB_XKB_ID_USE_CORE_KBD);
    xcb_xkb_get_named_indicator_cookie_t named[3]{};
    bool asked[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(c, atoms[i], nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE) continue;
        named[i] = xcb_xkb_get_named_indicator(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                               XCB_XKB_ID_DFLT_XI_ID, atom->atom);
        asked[i] = true;
    }
    int numbers[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (!asked[i]) continue;
        Reply<xcb_xkb_get_named_indicator_reply_t> reply(xcb_xkb_get_named_indicator_reply(c, named[i], nullptr));
        if (reply && reply->found) numbers[i] = reply->ndx;
    }
    Reply<xcb_xkb_get_indicator_state_reply_t> state(xcb_xkb_get_indicator_state_reply(c, stateCookie, nullptr));
    // Numbers and locks are replaced only once the state has arrived, so a failed request leaves
    // the earlier ones in use.
    if (!state) return false;
    m_caps = numbers[0];
    m_num = numbers[1];
    m_scroll = numbers[2];
    m_deviceId = state->deviceID;
    return Set(state->state);
}

bool KeyLockWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_eventBase < 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by a client and is masked off. The extension's events share
    // this one code, so xkbType tells them apart.
    if ((event->response_type & 0x7f) != m_eventBase) return false;
    const auto* notify = reinterpret_cast<const xcb_xkb_indicator_state_notify_event_t*>(event);
    if (notify->xkbType == XCB_XKB_INDICATOR_STATE_NOTIFY && notify->deviceID == m_deviceId &&
        Set(notify->state) && m_onChange)
        m_onChange();
    return false;  // the connection's own handling goes on
}

bool KeyLockWatcher::Set(unsigned state) {
    const KeyLocks locks{IsLit(state, m_caps), IsLit(state, m_num), IsLit(state, m_scroll)};
    // m_locks starts empty, which differs from every value, so the first state counts as a change
    // even with all locks off.
    if (m_locks == locks) return false;
    m_locks = locks;
    return true;
}

#else

KeyLockWatcher::KeyLockWatcher(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}
void KeyLockWatcher::Reread() {}
bool KeyLockWatcher::Read() { return false; }
bool KeyLockWatcher::Set(unsigned) { return false; }
bool KeyLockWatcher::nativeEventFilter(const QByteArray&, void*, qintptr*) { return false; }

#endif

}  // namespace k71q::shell
