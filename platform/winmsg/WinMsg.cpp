/*
 * Delivers a message by looking its handle up in a process-wide table and calling the bound
 * callback directly on the posting thread. Binding, unbinding, posts and broadcasts share one
 * table mutex, so Unbind waits for a delivery in progress. Message names have a separate table and
 * mutex, and debug output depends on an environment variable read at each call.
 */
#include "platform/winmsg/WinMsg.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace k71q::winmsg {

namespace {

struct Window {
    DeliverFn deliver;
    WindowKind kind;
};

// One table per process (the platform library is loaded once).
struct WindowTable {
    std::mutex mutex;
    std::unordered_map<WindowHandle, Window> windows;
    // Starts at 1 because 0 is kNoWindow, and only grows, so a stale handle cannot match a newer
    // window.
    WindowHandle next = 1;
};

WindowTable& Table()
{
    static WindowTable table;
    return table;
}

struct MessageNames {
    std::mutex mutex;
    std::unordered_map<std::string, uint32_t> ids;
    uint32_t next = kFirstRegisteredMessage;
};

MessageNames& Names()
{
    static MessageNames names;
    return names;
}

std::string FoldCase(std::string_view name)
{
    std::string folded(name);
    // Shifts only a to z, whatever the locale: "Ab_1" becomes "AB_1".
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

} // namespace

WindowHandle Bind(DeliverFn deliver, WindowKind kind)
{
    // Refused before a handle is taken; calling an empty std::function on a later post would
    // throw.
    if (!deliver)
        return kNoWindow;
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    WindowHandle handle = table.next++;
    table.windows.emplace(handle, Window{std::move(deliver), kind});
    return handle;
}

bool Unbind(WindowHandle window)
{
    WindowTable& table = Table();
    // Outlives the locked block, so a capture whose destructor uses this API does not lock the
    // non-recursive mutex twice.
    DeliverFn doomed;
    {
        std::lock_guard lock(table.mutex);
        auto it = table.windows.find(window);
        if (it == table.windows.end())
            return false;
        // The callback's captures are destroyed outside the lock.
        doomed = std::move(it->second.deliver);
        table.windows.erase(it);
    }
    return true;
}

bool IsWindow(WindowHandle window)
{
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.windows.count(window) != 0;
}

bool PostMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end())
        return false;
    it->second.deliver(Message{window, message, wParam, lParam});
    return true;
}

bool PostCommand(WindowHandle window, uint32_t commandId, int64_t lParam)
{
    return PostMessage(window, WM_COMMAND, commandId, lParam);
}

uint32_t RegisterWindowMessage(std::string_view name)
{
    if (name.empty())
        return 0;
    MessageNames& names = Names();
    std::string key = FoldCase(name);
    // Lookup and insertion share one lock, so threads racing on a new name get the same id.
    std::lock_guard lock(names.mutex);
    auto it = names.ids.find(key);
    if (it != names.ids.end())
        return it->second;
    // Tested after the lookup, so known names still resolve once the range is used up. 0xFFFF
    // itself is handed out, which makes 0x4000 ids.
    if (names.next > kLastRegisteredMessage)
        return 0;
    uint32_t id = names.next++;
    names.ids.emplace(std::move(key), id);
    return id;
}

size_t BroadcastMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    WindowTable& table = Table();
    // Held for the whole loop, so no window can appear or vanish halfway; the order of delivery is
    // that of the hash table.
    std::lock_guard lock(table.mutex);
    size_t reached = 0;
    for (auto& [handle, window] : table.windows) {
        if (window.kind != WindowKind::TopLevel)
            continue;
        window.deliver(Message{handle, message, wParam, lParam});
        ++reached;
    }
    return reached;
}

bool DebugOutputEnabled()
{
    const char* value = std::getenv("K71Q_DEBUG");
    // Only the exact text "0" switches output off; "00" switches it on.
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

void OutputDebugString(std::string_view text)
{
    if (!DebugOutputEnabled() || text.empty())
        return;
    // One write per call keeps lines of different threads apart.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace k71q::winmsg
