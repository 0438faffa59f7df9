#pragma once
// How a dialog template becomes a Qt form. A template gives each control its
// id, caption and relative place; its sizes are minimums. Forms are built
// with Qt layouts (grid, form, box) in the template's order, controls keep
// their ids (SetControlId), and the window grows with the font, so nothing
// clips at any font size. Every dialog and page builds its form this way.
#include <QtCore/QSize>

#include <functional>
#include <vector>

class QBoxLayout;
class QFont;
class QLayout;
class QTreeWidget;
class QWidget;

namespace k71q::pages {

// Dialog units of a template in pixels for a font (base units: the font's
// average letter width and its line height, as Windows derives them).
QSize DialogUnitsToPixels(int widthDu, int heightDu, const QFont& font);

// The width a window manager's title bar needs to show the window's whole
// title (0 when it has none).
int TitleBarWidth(const QWidget* window);

// The template's size as the widget's minimum, never below its layout's size
// hint (every control at its full size) nor below the width that shows the
// whole window title, and for a window never beyond its screen's room.
// Called once the form's layout is built.
void SetTemplateMinimum(QWidget* window, int widthDu, int heightDu);

// The template size of a page whose form `build` makes with a Qt layout: the
// form is measured at the page's font, converted back to template pixels
// (never below `templatePixels`) and removed again, so that the page, whose
// size is its template size scaled once for its font, is created at what the
// form needs.
QSize MeasureForm(QWidget* page, const std::function<void()>& build, QSize templatePixels);

// The same for a page with lists, in template pixels: `least` as `build`
// makes the form (never below `templatePixels`), `whole` with the height
// that `rowsLack` says the lists lack for every row, asked once the form is
// laid out at its least size.
struct FormSize {
    QSize least;
    QSize whole;
};
FormSize MeasureFormWithRows(QWidget* page, const std::function<void()>& build, const std::function<int()>& rowsLack,
                             QSize templatePixels);

// Lays a form out now, nested groups included, before it is first shown: a
// list can then split its real width into columns.
void LayOutNow(QWidget* form);

// The room a window has on its screen: the available area less an allowance
// for the window manager's frame (not known before the window is shown).
QSize ScreenRoom(const QWidget* window);

// A form that scrolls when the screen is too small for it: the window gets a
// vertical layout of a frameless scroll area, whose form widget is returned
// for the caller's layout, and `below` (a button row, may be null), which
// stays in view. The window opens at the form's size, or at the screen's
// room when that is smaller.
QWidget* AddScrollingForm(QWidget* window, QLayout* below);

// The width a list column needs for the widest of the list's first
// `columns` header captions, room for the sort arrow included.
int ColumnCaptionWidth(const QTreeWidget* list, int columns);

// The height a list needs to show its header and `rows` rows of its font
// whole, without a vertical scroll bar.
int ListHeightForRows(const QTreeWidget* list, int rows);

// A page whose lists take the room its tab gives it: never smaller than
// `least` (below that it scrolls in its tab), otherwise as large as its
// parent, so that the lists in its layout grow with the window instead of
// scrolling in a box of the template's size. Called once the page has its
// parent; it then follows the parent's size.
void FillParent(QWidget* page, QSize least);

// Template pixels (laid out for a 6 x 13 base-unit dialog font) for `font`.
QSize ScaledToFont(QSize templatePixels, const QFont& font);
// The other way: a size measured in `font`'s pixels as template pixels,
// rounded up so that ScaledToFont gives at least `pixels` back. A page that
// measures its form hands the size over this way, so it is scaled only once.
QSize TemplatePixelsForFont(QSize pixels, const QFont& font);
// Pages still placed by template pixels: each child's geometry scaled for
// the page's font, so that a larger font gets larger controls.
void ScaleChildrenToFont(QWidget* page);

// The widgets of `root` whose size hint does not fit their geometry: what a
// test at several font sizes looks for. Hidden widgets are skipped.
std::vector<QWidget*> ClippedWidgets(const QWidget* root);

}  // namespace k71q::pages
