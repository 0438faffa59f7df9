#pragma once
// The Qt side of the platform's window messages: binding a window handle to a
// widget, running code on the GUI thread, and the message-box seam.
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <string>
#include <string_view>

#include "platform/winmsg/WinMsg.h"

class QFileDialog;

class QWidget;

namespace k71q::shell {

// A posted window message delivered on the GUI thread.
class WinMsgEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit WinMsgEvent(const winmsg::Message& message) : QEvent(EventType()), m_message(message) {}
    const winmsg::Message& Message() const { return m_message; }

private:
    winmsg::Message m_message;
};

// Gives a QObject a window handle. Posts to the handle become WinMsgEvents
// on the object's thread; the handle is unbound before the object goes, so
// a late post is dropped, and Qt discards events still queued for it.
class WindowBinding {
public:
    WindowBinding(QObject* target, winmsg::WindowKind kind = winmsg::WindowKind::Child);
    ~WindowBinding();
    WindowBinding(const WindowBinding&) = delete;
    WindowBinding& operator=(const WindowBinding&) = delete;
    winmsg::WindowHandle Handle() const { return m_handle; }

private:
    winmsg::WindowHandle m_handle = winmsg::kNoWindow;
};

// Runs a callable on the GUI thread. Blocking calls from the GUI thread run
// at once; never call Run blocking while holding a lock the GUI thread takes.
class UiDispatcher {
public:
    static void Post(std::function<void()> fn);
    static void Run(std::function<void()> fn);
    static bool OnGuiThread();
};

// Message boxes: every box of the terminal goes through here so that tests
// can answer them.
enum class Buttons { Ok, YesNo };
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class MessageBoxes {
public:
    using Handler = std::function<int(std::string_view text, Buttons buttons)>;
    // An empty handler restores the real boxes.
    static void SetHandler(Handler handler);
    // On the GUI thread; from a worker the box is run there and waited for.
    static int Show(std::string_view text, Buttons buttons = Buttons::Ok, QWidget* parent = nullptr);
};

// Runs a file dialog; the file the user accepted, empty when cancelled.
// Taken as the dialog accepts: a folder listing that finishes loading
// afterwards may still change what the dialog shows.
QString ExecFileDialog(QFileDialog& dialog);

}  // namespace k71q::shell
