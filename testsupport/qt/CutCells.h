#pragma once
// For tests of lists and edits: the cells whose text the list cuts (draws
// elided), measured as the style lays the cell out, with the cell's own font;
// and an edit that shows only part of its text.
#include <string>

class QLineEdit;
class QTreeWidget;
class QWidget;

namespace k71q::testsupport {

// "row,column [text] needs N of M; " for each cut cell; empty when every
// cell shows its text whole.
std::string CutCells(const QTreeWidget* list);

// What cuts the edit's text: the edit scrolls it (too narrow), or the edit
// reaches out of one of its parents up to `top`. Empty when the whole text
// shows. Lays out pending layouts first; the caret is put back.
std::string CutEditText(QLineEdit* edit, const QWidget* top);

}  // namespace k71q::testsupport
