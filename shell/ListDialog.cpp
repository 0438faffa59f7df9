/*
 * Base behaviour for dialogs with a list on the left and a stack of buttons beside it. Posted
 * commands arrive as Qt events and lead to a redisplay or to the OK handler. The geometry works
 * both ways: one helper lays out the list for a given dialog width, another searches for the
 * dialog width that gives a list its room, so their margins must stay equal.
 */
#include "shell/ListDialog.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <vector>

#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"
#include "platform/winmsg/Commands.h"
#include "shell/ScreenFit.h"

namespace k71q::shell {

CListDialog::CListDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_binding(std::make_unique<WindowBinding>(this)) {
    setProperty("controlId", templateId);
}

// The binding goes first, so no post reaches a dialog being destroyed.
CListDialog::~CListDialog() { m_binding.reset(); }

bool CListDialog::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        if (m.message == winmsg::WM_COMMAND) {
            const auto id = static_cast<std::uint32_t>(m.wParam & 0xFFFF);
            if (id == winmsg::ID_REDISPLAY) Redisplay();
            else if (id == winmsg::IDOK) OnWalkOk();
        }
        return true;
    }
    return QDialog::event(e);
}

void CListDialog::TakeWalkEnd(node::CTableManager& manager, bool waiting) {
    // A waiting dialog closes with OK and skips ClearWalkFinished; otherwise that call comes
    // before the redisplay.
    if (waiting) {
        accept();
        return;
    }
    manager.ClearWalkFinished();
    Redisplay();
}

void CListDialog::FitListColumns(QTreeWidget* list, const QRect& dialog, int columns, int buttonWidth) {
    if (list == nullptr || columns <= 0) return;
    list->setUpdatesEnabled(false);
    int width = (dialog.width() / 6 - 2) * 5;
    // A dialog 600 wide gives 490; buttons 120 wide leave 600 - 21 - 120 - 7 = 452, so the list
    // shrinks to that.
    if (buttonWidth > 0) width = std::min(width, dialog.width() - 21 - buttonWidth - 7);
    list->setGeometry(7, 20, std::max(0, width), std::max(0, dialog.height() - 60));
    pages::FitColumnsToCells(list, [columns](int w) {
        // For w 403 and four columns, each is 100 and the shares are 100, 104, 96 and 103: the
        // last takes the division's remainder.
        const int each = w / columns;
        std::vector<int> shares(static_cast<std::size_t>(columns), each);
        if (columns > 1) shares[1] += 4;
        if (columns > 2) shares[2] -= 4;
        shares.back() += w - each * columns;
        return shares;
    });
    list->setUpdatesEnabled(true);
}

int CListDialog::ButtonStackWidth(std::initializer_list<QPushButton*> buttons) {
    int width = 0;
    for (QPushButton* b : buttons) width = std::max(width, b->sizeHint().width() + 20);
    return width;
}

void CListDialog::PlaceButtonStack(int x, std::initializer_list<QPushButton*> buttons) {
    const int width = ButtonStackWidth(buttons);
    int y = 20;
    for (QPushButton* b : buttons) {
        b->setGeometry(x, y, width, b->sizeHint().height());
        y += b->sizeHint().height() + 8;
    }
}

// Inverts the width formula of FitListColumns by stepping, since its integer division has no exact
// inverse. For a list of 490, buttons of 80 and a start of 400 it stops at 600. The result is
// never below startWidth, and growth ends at 8000 even if the list does not fit.
int CListDialog::DialogWidthForList(int listWidth, int buttonWidth, int startWidth) {
    // The list takes five sixths of the width and the buttons the rest.
    int width = startWidth;
    while (width < 8000 && ((width / 6 - 2) * 5 < listWidth || listWidth + 21 + buttonWidth + 7 > width)) width += 2;
    return width;
}

void CListDialog::WidenForCells(QTreeWidget* list, std::initializer_list<QPushButton*> buttons) {
    const int width = DialogWidthForList(pages::ListWidthForCells(list), ButtonStackWidth(buttons), this->width());
    const int room = pages::ScreenRoom(this).width();
    if (this->width() < room && width > this->width()) ResizeWithinScreen(this, {std::min(width, room), height()});
}

void CListDialog::SizeToColumns(QTreeWidget* list, int columns, std::initializer_list<QPushButton*> buttons,
                                int startWidth, int rows, int widthPerHeight) {
    const int column = pages::ColumnCaptionWidth(list, columns);
    const int buttonWidth = ButtonStackWidth(buttons);
    int stack = 0;
    for (QPushButton* b : buttons) stack += b->sizeHint().height() + 8;
    // Each column's share holds the widest caption.
    const int width = DialogWidthForList(columns * (column + 4) + 4, buttonWidth, startWidth);
    // Tall enough for the button stack or for the rows, whichever is more; 60 is the height
    // FitListColumns keeps back from the list.
    const int height = std::max(20 + stack + 20, 60 + rows * QFontMetrics(list->header()->font()).height());
    const QSize room = pages::ScreenRoom(this);
    const QSize least = QSize(width, height).boundedTo(room);
    setMinimumSize(least);
    // A width of 600 with widthPerHeight 3 asks for a height of at least 200; widthPerHeight must
    // not be 0.
    resize(QSize(width, std::max(height, width / widthPerHeight)).boundedTo(room).expandedTo(least));
}

}  // namespace k71q::shell
