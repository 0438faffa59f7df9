#include "pages/EditText.h"

#include <QtWidgets/QLineEdit>

namespace k71q::pages {
namespace {

// The edit is where the keys go, or go again once its window is active (an
// editable combo's edit takes the focus through its combo).
bool HoldsFocus(const QLineEdit* edit) {
    const QWidget* focus = edit->window()->focusWidget();
    return focus && (focus == edit || focus == edit->focusProxy());
}

}  // namespace

void ShowTextInEdit(QLineEdit* edit, const QString& text) {
    if (!edit) return;
    // What setText would leave in an edit of limited length.
    if (edit->text() == text.left(edit->maxLength())) return;
    const bool wholeSelected = edit->hasSelectedText() && edit->selectedText() == edit->text() && HoldsFocus(edit);
    edit->setText(text);
    if (wholeSelected) edit->selectAll();
}

}  // namespace k71q::pages
