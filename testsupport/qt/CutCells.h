#pragma once
// For tests of lists: the cells whose text the list cuts (draws elided),
// measured as the style lays the cell out, with the cell's own font.
#include <string>

class QTreeWidget;

namespace k71q::testsupport {

// "row,column [text] needs N of M; " for each cut cell; empty when every
// cell shows its text whole.
std::string CutCells(const QTreeWidget* list);

}  // namespace k71q::testsupport
