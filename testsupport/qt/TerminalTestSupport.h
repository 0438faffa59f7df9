#pragma once
// For tests of the terminal: a QApplication for the whole test program, a
// recorder that answers the terminal's message boxes, bounded waits that
// keep the event loop running, a test profile and the start-up seams that
// point the terminal at a simulated node.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "node/UiHost.h"
#include "shell/PelmApp.h"
#include "shell/QtAdapters.h"
#include "testsupport/CountingMainFrame.h"
#include "testsupport/Process.h"
#include "testsupport/SimControl.h"

class QWidget;

namespace k71q::testsupport {

class TestApp {
public:
    static QApplication& Get();
    // Before exit, so that no toolkit state outlives main.
    static void Destroy();
};

// The application font scaled by `factor` while it lives; the font the
// application had comes back after. The font change is delivered at once, so
// windows opened next take the font.
class ScaledAppFont {
public:
    explicit ScaledAppFont(double factor);
    ~ScaledAppFont();
    ScaledAppFont(const ScaledAppFont&) = delete;
    ScaledAppFont& operator=(const ScaledAppFont&) = delete;

private:
    QFont m_before;
};

// Records every box and answers with the queued answers (then with Yes/OK).
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
    void Answer(int answer);
    std::vector<std::string> Texts() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
    std::deque<int> m_answers;
};

// Runs the event loop until `done` holds or timeoutMs passes; the last
// answer of `done`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

// Shown and exposed by the window system: on a desktop, mapped by the window manager.
bool IsExposed(const QWidget* w);

// Turns the mouse wheel down by `notches` over the middle of a list's viewport.
void WheelDown(QWidget* viewport, int notches);

// Runs xdotool with `args` (words split at spaces) on the test's desktop, for
// at most 20 s: a tool that hangs on the X server fails its step instead of
// holding the test until ctest's time-out.
ToolResult Xdotool(const std::string& args);
// The same as a step of a test: fails with the arguments, a time-out and
// what the tool said on stderr.
::testing::AssertionResult XdotoolSucceeds(const std::string& args);

// Why a desktop case cannot run here ("" when it can): outside the entries
// that start Xvfb with a window manager, or where those are not installed.
std::string WhyNotOnTheDesktop(const std::string& entries);

// Returns once the terminal's request thread has handled everything queued
// before the call and the window posts it made are delivered: a refresh of
// the node object queued now has reached the node (the thread takes its
// queue in order). For tests that must show that something did not happen.
// eachPoll runs before every look (to keep the terminal in front, say).
bool SettleRequests(const ControlClient& sim, int timeoutMs = 30000, const std::function<void()>& eachPoll = {});

// While it lives, the request thread finds the frame busy (as while the user
// drags a bar): it sends no further request and posts nothing to a window, so
// a test sees the state a click leaves before any answer lands. The frame it
// stood in for is restored after.
class RequestHold {
public:
    explicit RequestHold(std::shared_ptr<node::IMainFrame> frame);
    ~RequestHold() { Release(); }
    RequestHold(const RequestHold&) = delete;
    RequestHold& operator=(const RequestHold&) = delete;
    void Release();

private:
    std::shared_ptr<node::IMainFrame> m_frame;
    std::shared_ptr<CountingMainFrame> m_held;
};

// Runs `act` on the next modal dialog (looked for from the event loop; given
// up after timeoutMs).
void OnNextModal(std::function<void(QDialog*)> act, int timeoutMs = 30000);

// A fresh terminal profile that reaches the node over Ethernet at 127.0.0.1
// with no Connection Dialog, a 1 s time-out and no retries.
void WriteNodeTestProfile();

// Seams that point a terminal at the node's SNMP port, receive traps on an
// ephemeral loopback port and tick its wait dialog every millisecond.
shell::AppSeams NodeSeams(int snmpPort);

}  // namespace k71q::testsupport
