/*
 * Measures whether widgets show their text whole and returns the findings as text, empty when
 * nothing is cut. CutCells rebuilds the style option of each non-empty top-level cell and asks the
 * style for the text rectangle, so an icon takes the room the style gives it. CutEditText settles
 * layouts, compares the caret's travel with the text's width, then looks for a widget that reaches
 * out of its parent.
 */
#include "testsupport/qt/CutCells.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QTreeWidget>

namespace k71q::testsupport {

std::string CutCells(const QTreeWidget* list) {
    std::string cut;
    QStyle* style = list->style();
    // The text keeps this margin on each side of its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = list->topLevelItem(r);
        for (int c = 0; c < list->columnCount(); ++c) {
            const QString text = item->text(c);
            if (text.isEmpty()) continue;
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.font = item->font(c);
            // Setting the font does not update the option's metrics, which initFrom took from the
            // list.
            option.fontMetrics = QFontMetrics(option.font);
            // The first column gives the branch its indentation.
            const int indent = c == 0 && list->rootIsDecorated() ? list->indentation() : 0;
            // A decorated first column 100 wide with an indentation of 20 leaves 80 for icon and
            // text.
            option.rect = QRect(0, 0, list->columnWidth(c) - indent, option.fontMetrics.height() + 4);
            option.text = text;
            option.features = QStyleOptionViewItem::HasDisplay;
            if (!item->icon(c).isNull()) {
                option.features |= QStyleOptionViewItem::HasDecoration;
                option.icon = item->icon(c);
                option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
            }
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
            const int need = option.fontMetrics.horizontalAdvance(text);
            // With a text rectangle of 60 and a margin of 3, has is 54: a text of 54 fits and one
            // of 55 is reported.
            const int has = textRect.width() - 2 * margin;
            if (need > has)
                cut += std::to_string(r) + "," + std::to_string(c) + " [" + text.toStdString() + "] needs " +
                       std::to_string(need) + " of " + std::to_string(has) + "; ";
        }
    }
    return cut;
}

std::string CutEditText(QLineEdit* edit, const QWidget* top) {
    // A widened edit's parents lay themselves out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // From the caret at the start to the caret at the end is the text's whole
    // width unless the edit scrolls it; the edit scrolls as it paints, so each
    // caret is read after a paint.
    const auto caretX = [edit](bool atEnd) {
        if (atEnd) edit->end(false);
        else edit->home(false);
        edit->grab();
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    // home and end move the caret, so its position is kept and restored; a selection is not, as
    // both drop it when called with false.
    const int position = edit->cursorPosition();
    const int shown = caretX(true) - caretX(false);
    edit->setCursorPosition(position);
    const int width = edit->fontMetrics().horizontalAdvance(edit->text());
    // One pixel of difference is allowed: of 120 px, 119 pass and 118 are reported.
    if (shown < width - 1)
        return "the edit shows " + std::to_string(shown) + " px of its text's " + std::to_string(width) + " px (edit " +
               std::to_string(edit->width()) + " px wide)";
    // geometry() is in the parent's coordinates, so it compares directly with the parent's rect().
    // The walk ends at top, whose own place in its parent is not checked.
    for (const QWidget* w = edit; w != top && w->parentWidget(); w = w->parentWidget()) {
        if (w->parentWidget()->rect().contains(w->geometry())) continue;
        return std::string(w->metaObject()->className()) + " at " + std::to_string(w->x()) + "," + std::to_string(w->y()) +
               " " + std::to_string(w->width()) + "x" + std::to_string(w->height()) + " reaches out of its parent of " +
               std::to_string(w->parentWidget()->width()) + "x" + std::to_string(w->parentWidget()->height());
    }
    return {};
}

}  // namespace k71q::testsupport
