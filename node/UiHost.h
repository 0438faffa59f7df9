#pragma once
// What the node layer needs from the user interface, as interfaces that the
// shell implements (tests use the recorder in MainFrameRecorder.h). Nothing
// here blocks on the GUI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "node/ManagedObject.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

class CTrapThread;

// The main frame's text store and state, called from worker threads.
class IMainFrame {
public:
    virtual ~IMainFrame() = default;
    // Appends one line to the program-wide error list.
    virtual void AddErrorText(const std::string& text) = 0;
    // Replaces the status bar text.
    virtual void SetStatusText(const std::string& text) = 0;
    // A bar is dragged or a page field is being edited: workers hold back posts.
    virtual bool IsBusy() = 0;
    // The terminal is the foreground application.
    virtual bool IsApplicationActive() = 0;
    // Receives 32782 after a text change; kNoWindow when the window is gone.
    virtual winmsg::WindowHandle MainWindow() = 0;
};

// Registered by the shell at start-up; null while there is no main window.
void SetMainFrame(std::shared_ptr<IMainFrame> frame);
std::shared_ptr<IMainFrame> GetMainFrame();

// One page of an object's window, built later by pages/.
struct PageDescriptor {
    int kind = 0;
    ObjectRef object;
    int argument = 0;
};

class IPageSink {
public:
    virtual ~IPageSink() = default;
    virtual void AddPage(PageDescriptor page) = 0;
    // The view that shows the pages (kNoWindow when there is none).
    virtual winmsg::WindowHandle Window() { return winmsg::kNoWindow; }
};

// Dialogs and message boxes that node code asks for; run by the shell on the GUI thread.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // A new modeless Event Viewer on the trap list; its window receives 1004.
    virtual winmsg::WindowHandle OpenEventViewer(CTrapThread& traps) = 0;
    // A message box with an OK button (worker threads may call it).
    virtual void ShowMessage(std::string_view text) = 0;
};

void SetDialogHost(std::shared_ptr<DialogHost> host);
std::shared_ptr<DialogHost> GetDialogHost();

}  // namespace k71q::node
