#pragma once
// Base of the modal dialogs that show a table manager's rows while its walk
// runs on the request thread. The dialog has a window handle: the walk posts
// IDOK and "Redisplay" (32781) to it, and a post after the dialog has gone
// is dropped.
#include <QtWidgets/QDialog>

#include <initializer_list>
#include <memory>

#include "node/TableManager.h"
#include "shell/QtAdapters.h"

class QPushButton;
class QTreeWidget;

namespace k71q::shell {

class CListDialog : public QDialog {
    Q_OBJECT
public:
    CListDialog(int templateId, QWidget* parent);
    ~CListDialog() override;

    int TemplateId() const { return m_templateId; }
    winmsg::WindowHandle Handle() const { return m_binding->Handle(); }

    // Fills the list from the manager's rows.
    virtual void Redisplay() = 0;

    // Places the list at (7, 20) with width (dialog width / 6 - 2) * 5 and
    // height dialog height - 60, and spreads the columns over it; no column
    // gets less than its widest cell or caption (the list then scrolls sideways).
    // A dialog the screen keeps narrow still leaves `buttonWidth` beside it.
    static void FitListColumns(QTreeWidget* list, const QRect& dialog, int columns, int buttonWidth = 0);
    // The button stack's width: the widest caption's button plus 20.
    static int ButtonStackWidth(std::initializer_list<QPushButton*> buttons);
    // The buttons one below the other from y = 20, 8 pixels apart, at x.
    static void PlaceButtonStack(int x, std::initializer_list<QPushButton*> buttons);

protected:
    // The smallest size at which the list beside its button stack shows
    // every column caption whole (searched upwards from `startWidth`), at
    // least `rows` text lines high; opened `widthPerHeight` times as wide as
    // high where the height allows. Never beyond the screen's room: there
    // the list scrolls.
    void SizeToColumns(QTreeWidget* list, int columns, std::initializer_list<QPushButton*> buttons, int startWidth,
                       int rows, int widthPerHeight);
    // Wider, as far as the screen allows, when the list beside its buttons
    // cannot show every column's cells whole; never narrower.
    void WidenForCells(QTreeWidget* list, std::initializer_list<QPushButton*> buttons);
    bool event(QEvent* event) override;
    // IDOK posted by the walk.
    virtual void OnWalkOk() { accept(); }
    // A dialog that waits for its manager's walks: while `waiting`, the
    // walk's IDOK ends the wait (accept); a walk it did not wait for (an
    // earlier dialog's, or one queued elsewhere) only brings new rows.
    void TakeWalkEnd(node::CTableManager& manager, bool waiting);

private:
    // The narrowest dialog width from `startWidth` up whose list is
    // `listWidth` wide beside a button stack `buttonWidth` wide.
    static int DialogWidthForList(int listWidth, int buttonWidth, int startWidth);

    int m_templateId;
    std::unique_ptr<WindowBinding> m_binding;
};

// Runs a list dialog for the node layer's table manager.
class ListDialogRunner final : public node::IListDialog {
public:
    explicit ListDialogRunner(std::unique_ptr<CListDialog> dialog) : m_dialog(std::move(dialog)) {}
    winmsg::WindowHandle Window() override { return m_dialog->Handle(); }
    int RunModal() override { return m_dialog->exec(); }
    CListDialog* Dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<CListDialog> m_dialog;
};

}  // namespace k71q::shell
