#pragma once
// A main frame without a display: keeps the error lines and status texts and
// owns a recorder window that receives 32782. For tests and tools.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "node/SnmpThread.h"
#include "node/UiHost.h"
#include "platform/winmsg/MessageRecorder.h"

namespace k71q::node {

class MainFrameRecorder final : public IMainFrame {
public:
    MainFrameRecorder() : m_window(winmsg::WindowKind::TopLevel) {}

    void AddErrorText(const std::string& text) override {
        std::lock_guard lock(m_lock);
        m_errors.push_back(text);
    }
    void SetStatusText(const std::string& text) override {
        std::lock_guard lock(m_lock);
        m_statuses.push_back(text);
    }
    bool IsBusy() override { return m_busy.load(); }
    bool IsApplicationActive() override { return m_active.load(); }
    winmsg::WindowHandle MainWindow() override { return m_window.handle(); }

    void SetBusy(bool busy) { m_busy = busy; }
    // As the real frame does, a change wakes the request thread.
    void SetActive(bool active) {
        if (m_active.exchange(active) != active) WakeSnmpThread();
    }
    std::vector<std::string> Errors() const {
        std::lock_guard lock(m_lock);
        return m_errors;
    }
    std::vector<std::string> Statuses() const {
        std::lock_guard lock(m_lock);
        return m_statuses;
    }
    void ClearTexts() {
        std::lock_guard lock(m_lock);
        m_errors.clear();
        m_statuses.clear();
    }
    winmsg::MessageRecorder& Window() { return m_window; }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_statuses;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_active{true};
    winmsg::MessageRecorder m_window;
};

}  // namespace k71q::node
