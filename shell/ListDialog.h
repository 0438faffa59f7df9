#pragma once
// Base of the modal dialogs that show a table manager's rows while its walk
// runs on the request thread. The dialog has a window handle: the walk posts
// IDOK and "Redisplay" (32781) to it, and a post after the dialog has gone
// is dropped.
#include <QtWidgets/QDialog>

#include <memory>

#include "node/TableManager.h"
#include "shell/QtAdapters.h"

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
    // height dialog height - 60, and spreads the columns over it.
    static void FitListColumns(QTreeWidget* list, const QRect& dialog, int columns);

protected:
    bool event(QEvent* event) override;
    // IDOK posted by the walk.
    virtual void OnWalkOk() { accept(); }

private:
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
