// Window handles, posted messages, registered messages and debug output in
// place of the Windows message queue.
//
// A window is a 64-bit handle from a process-wide table; handles are never
// reused. A receiver binds a delivery callback and gets a handle; posts look
// the handle up and call the callback under the table lock, so once Unbind has
// returned no delivery to that receiver starts or is still running. The
// callback must only enqueue (e.g. post an event to its own thread) and must
// not call back into this API or block.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/winmsg/Commands.h"

namespace k71q::winmsg {

using WindowHandle = uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

struct Message {
    WindowHandle window = kNoWindow;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Runs on the posting thread, under the table lock.
using DeliverFn = std::function<void(const Message&)>;

enum class WindowKind {
    Child,    // reached only by posts to its handle
    TopLevel, // also reached by BroadcastMessage
};

// Creates a window bound to deliver; never returns kNoWindow (an empty
// callback is refused with kNoWindow).
WindowHandle Bind(DeliverFn deliver, WindowKind kind = WindowKind::Child);

// The window is gone: later posts to it are dropped. False for a handle that
// is unknown or already unbound.
bool Unbind(WindowHandle window);

bool IsWindow(WindowHandle window);

// Never blocks on the receiver. False (and nothing delivered) when the window
// does not exist. Posts from one thread arrive in the order they were made.
bool PostMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// WM_COMMAND with the command id in wParam.
bool PostCommand(WindowHandle window, uint32_t commandId, int64_t lParam = 0);

// Id for a message name, from 0xC000; equal names (ignoring ASCII case) give
// equal ids for the life of the process. 0 for an empty name or when the
// range is used up.
uint32_t RegisterWindowMessage(std::string_view name);

// Posts to every top-level window of this process; returns how many got it.
size_t BroadcastMessage(uint32_t message, uint64_t wParam, int64_t lParam);

// Debugger output: written to stderr only when K71Q_DEBUG is set (non-empty
// and not "0").
void OutputDebugString(std::string_view text);
bool DebugOutputEnabled();

// Binds on construction and unbinds on destruction.
class ScopedWindow {
public:
    explicit ScopedWindow(DeliverFn deliver, WindowKind kind = WindowKind::Child)
        : m_handle(Bind(std::move(deliver), kind)) {}
    ~ScopedWindow() { Unbind(m_handle); }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    WindowHandle handle() const { return m_handle; }

private:
    WindowHandle m_handle;
};

} // namespace k71q::winmsg
