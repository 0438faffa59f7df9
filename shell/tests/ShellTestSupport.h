#pragma once
// A QApplication for the whole test program, a recorder that answers the
// terminal's message boxes, helpers for modal dialogs and a test profile.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "shell/QtAdapters.h"
#include "shell/Settings.h"

namespace k71q::shell::testing {

class TestApp {
public:
    static QApplication& Get() {
        if (!s_app) {
            static int argc = 1;
            static char name[] = "shell_tests";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
            s_app->setQuitOnLastWindowClosed(false);
        }
        return *s_app;
    }
    // Before exit, so that no toolkit state outlives main.
    static void Destroy() { s_app.reset(); }

private:
    static inline std::unique_ptr<QApplication> s_app;
};

// Records every box and answers with the queued answers (then with Yes/OK).
class BoxRecorder {
public:
    BoxRecorder() {
        MessageBoxes::SetHandler([this](std::string_view text, Buttons buttons) {
            std::lock_guard lock(m_lock);
            m_texts.emplace_back(text);
            if (!m_answers.empty()) {
                int a = m_answers.front();
                m_answers.pop_front();
                return a;
            }
            return buttons == Buttons::YesNo ? kIdYes : kIdOk;
        });
    }
    ~BoxRecorder() { MessageBoxes::SetHandler({}); }
    void Answer(int answer) {
        std::lock_guard lock(m_lock);
        m_answers.push_back(answer);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
    std::deque<int> m_answers;
};

// Runs `act` on the next modal dialog (polled from the event loop, bounded).
inline void OnNextModal(std::function<void(QDialog*)> act, int timeoutMs = 10000) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QElapsedTimer started;
    started.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), started, timeoutMs]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog && started.elapsed() <= timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        if (dialog) act(dialog);
    });
    timer->start();
}

// A fresh terminal profile that reaches the node over Ethernet at 127.0.0.1
// with no Connection Dialog, a 1 s time-out and no retries.
inline void WriteNodeTestProfile() {
    namespace reg = k71q::registry;
    UseTerminalProfile();
    reg::DeleteKey(reg::Hive::CurrentUser, "Software");
    UseTerminalProfile();
    reg::WriteProfileInt(kOptions, "ShowInitDialog", 0);
    reg::WriteProfileInt(kOptions, "UseEthernet", 1);
    reg::WriteProfileString(kOptions, "IP", "127.0.0.1");
    reg::WriteProfileInt(kOptions, "Timeout", 1);
    reg::WriteProfileInt(kOptions, "RetryCount", 0);
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace k71q::shell::testing
