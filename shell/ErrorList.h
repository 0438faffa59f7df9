#pragma once
// The program's error and status lines and the busy gate that holds the
// worker threads' posts back while the user drags a bar or types into a page.
// No toolkit here: the main frame and the node layer both use it.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace k71q::shell {

class ErrorList {
public:
    static constexpr std::size_t kLimit = 100;
    static constexpr std::size_t kDropCount = 50;

    // Any thread.
    void AddErrorText(const std::string& text);
    void SetStatusText(const std::string& text);

    // GUI side: the status text, and the lines (oldest first) when some were
    // added since the last call.
    struct Snapshot {
        std::string status;
        std::optional<std::vector<std::string>> lines;
    };
    Snapshot TakeChanges();
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::string m_status;
    bool m_newErrors = false;
};

// The process-wide list.
ErrorList& Errors();

class BusyGate {
public:
    // True while a navigation bar is dragged or resized.
    void SetDragProbe(std::function<bool()> probe);

    // Page window procedure: a command reached a page.
    void OnPageCommand(bool setFocus, bool killFocus);
    // Every timer period.
    void OnTimer();
    void ClearEditing() { m_editing = false; }
    bool IsBusy() const;

    bool Editing() const { return m_editing; }
    bool Activity() const { return m_activity; }
    bool Stale() const { return m_stale; }

private:
    std::function<bool()> m_drag;  // set on the GUI thread before the workers start
    std::atomic<bool> m_editing{false};
    std::atomic<bool> m_activity{false};
    std::atomic<bool> m_stale{false};
};

}  // namespace k71q::shell
