#pragma once
// Stands between the request thread and a main frame, counting how often the
// thread asks whether it may post (busy) or is in front: a test that must
// show that something does not happen waits until the thread has looked again.
// Hold(true) makes the frame busy as a user's drag does, so the thread waits
// before its next request or post until Hold(false).
#include <atomic>
#include <memory>
#include <string>

#include "node/UiHost.h"

namespace k71q::testsupport {

class CountingMainFrame final : public node::IMainFrame {
public:
    explicit CountingMainFrame(std::shared_ptr<node::IMainFrame> inner) : m_inner(std::move(inner)) {}

    void AddErrorText(const std::string& text) override { m_inner->AddErrorText(text); }
    void SetStatusText(const std::string& text) override { m_inner->SetStatusText(text); }
    bool IsBusy() override {
        ++m_busyAsks;
        return m_held.load() || m_inner->IsBusy();
    }
    bool IsApplicationActive() override {
        ++m_activeAsks;
        return m_inner->IsApplicationActive();
    }
    winmsg::WindowHandle MainWindow() override { return m_inner->MainWindow(); }

    void Hold(bool held) { m_held = held; }
    int BusyAsks() const { return m_busyAsks.load(); }
    int ActiveAsks() const { return m_activeAsks.load(); }

private:
    std::shared_ptr<node::IMainFrame> m_inner;
    std::atomic<int> m_busyAsks{0};
    std::atomic<int> m_activeAsks{0};
    std::atomic<bool> m_held{false};
};

}  // namespace k71q::testsupport
