#pragma once
// The lock keys' states as the keyboard's own indicators show them.
#include <QtCore/QAbstractNativeEventFilter>

#include <functional>
#include <optional>

namespace k71q::shell {

struct KeyLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const KeyLocks&) const = default;
};

// Follows the indicators of the X keyboard extension through the server's
// notifications on the application's own connection, so nothing polls; where
// the platform does not report them (offscreen, Wayland) there are none and
// the status bar's panes stay empty.
class KeyLockWatcher final : public QAbstractNativeEventFilter {
public:
    // onChange runs on the GUI thread when the indicators change after construction.
    explicit KeyLockWatcher(std::function<void()> onChange);
    KeyLockWatcher(const KeyLockWatcher&) = delete;
    KeyLockWatcher& operator=(const KeyLockWatcher&) = delete;

    const std::optional<KeyLocks>& Locks() const { return m_locks; }
    // Asks the server again (one round trip), for what a notification cannot
    // tell: a keymap that moved the indicators.
    void Reread();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Each true when the locks changed.
    bool Read();
    bool Set(unsigned state);

    std::function<void()> m_onChange;
    std::optional<KeyLocks> m_locks;
    int m_eventBase = -1;  // the extension's first event code; -1 without it
    int m_deviceId = -1;   // the core keyboard's
    int m_caps = -1, m_num = -1, m_scroll = -1;  // indicator numbers
};

}  // namespace k71q::shell
