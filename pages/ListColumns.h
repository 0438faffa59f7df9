#pragma once
// List columns that show their cells whole. A column is never narrower than
// its widest cell or its caption; where the list has room each column gets
// at least its share of the list's width (the widths the template gives),
// and the last column takes the rest. Where it has not, the list scrolls
// sideways rather than cut a value. A column the user sized by dragging its
// header keeps that width until the list's font changes.
#include <functional>
#include <vector>

class QTreeWidget;

namespace k71q::pages {

// The share of each column of a list whose columns have `width` pixels.
using ColumnShares = std::function<std::vector<int>(int width)>;

// Sizes the columns now and again whenever the list's rows, font or size
// change (a second call replaces the shares). `least`, when given, are
// widths the columns never go below, as if a cell asked for them.
void FitColumnsToCells(QTreeWidget* list, ColumnShares shares, ColumnShares least = {});

// Equal shares, the last column taking the remainder.
ColumnShares EqualShares(int columns);

// The width of a column's widest cell or of its caption.
int ColumnNeed(const QTreeWidget* list, int column);

// The list's width at which every column shows its cells whole beside a
// vertical scroll bar (a column the user sized counts at its width).
int ListWidthForCells(const QTreeWidget* list);

}  // namespace k71q::pages
