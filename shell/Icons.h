#pragma once
// The terminal's own icons from the resource file (drawn for this program).
#include <QtGui/QIcon>

namespace k71q::shell {

// The product icon: windows, the wait dialog, About and the Event Viewer.
QIcon AppIcon();
// A toolbar button's icon by name ("new", "refresh", ...); null when unknown.
QIcon ToolIcon(const char* name);

}  // namespace k71q::shell
