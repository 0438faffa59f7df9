#pragma once
// How every page puts a value into an edit on a refresh, so that a poll never
// spoils what the user is about to type over.
class QLineEdit;
class QString;

namespace k71q::pages {

// The text the edit already shows leaves it alone: the user's selection and
// caret stay. A different text replaces it; when the user had the whole old
// text selected in the edit that has the focus, the whole new text is
// selected, so that what the user types next replaces it.
void ShowTextInEdit(QLineEdit* edit, const QString& text);

}  // namespace k71q::pages
