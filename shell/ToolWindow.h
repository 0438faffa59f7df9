#pragma once
// Modeless tool windows (the Event Viewer) are top-level windows of their
// own: with a transient parent the window manager would minimise the main
// frame along with them. They still close with the main frame.
class QWidget;

namespace k71q::shell {

// Makes `window` such a tool window of the main frame that `owner` belongs
// to (the application's main frame when `owner` is null).
void MakeToolWindow(QWidget* window, QWidget* owner);

}  // namespace k71q::shell
