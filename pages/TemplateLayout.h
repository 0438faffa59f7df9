#pragma once
// How a dialog template becomes a Qt form. A template gives each control its
// id, caption and relative place; its sizes are minimums. Forms are built
// with Qt layouts (grid, form, box) in the template's order, controls keep
// their ids (SetControlId), and the window grows with the font, so nothing
// clips at any font size. Every dialog and page builds its form this way.
#include <QtCore/QSize>

#include <initializer_list>
#include <vector>
#include <utility>

class QBoxLayout;
class QFont;
class QGridLayout;
class QGroupBox;
class QLayout;
class QWidget;

namespace k71q::pages {

// Dialog units of a template in pixels for a font (base units: the font's
// average letter width and its line height, as Windows derives them).
QSize DialogUnitsToPixels(int widthDu, int heightDu, const QFont& font);

// The template's size as the widget's minimum, never below what its layout
// needs nor below the width that shows the whole window title.
void SetTemplateMinimum(QWidget* window, int widthDu, int heightDu);

// A group box whose controls stack vertically in template order; each pair
// is {control, id} (id 0: none).
QGroupBox* StackedGroup(QWidget* parent, const char* title, int groupId,
                        std::initializer_list<std::pair<QWidget*, int>> controls);

// A row of buttons (right-aligned when `trailing`), each keeping its id.
QBoxLayout* ButtonRow(std::initializer_list<std::pair<QWidget*, int>> buttons, bool trailing = true);

// Template pixels (laid out for a 6 x 13 base-unit dialog font) for `font`.
QSize ScaledToFont(QSize templatePixels, const QFont& font);
// Pages still placed by template pixels: each child's geometry scaled for
// the page's font, so that a larger font gets larger controls.
void ScaleChildrenToFont(QWidget* page);

// The widgets of `root` whose size hint does not fit their geometry: what a
// test at several font sizes looks for. Hidden widgets are skipped.
std::vector<QWidget*> ClippedWidgets(const QWidget* root);

}  // namespace k71q::pages
