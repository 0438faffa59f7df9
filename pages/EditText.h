#pragma once
// How every page puts a value into an edit on a refresh, so that a poll never
// spoils what the user is about to type over, and how an edit limits what the
// user types without cutting what the node gave.
class QLineEdit;
class QString;

namespace k71q::pages {

// The text the edit already shows leaves it alone: the user's selection and
// caret stay. A different text replaces it; when the user had the whole old
// text selected in the edit that has the focus, the whole new text is
// selected, so that what the user types next replaces it. A text wider than
// the edit widens it (and its page), so that the value shows whole.
void ShowTextInEdit(QLineEdit* edit, const QString& text);

// What the user types, pastes or enters through an input method never makes
// the edit's text longer than `limit` characters: a selection typed over is
// replaced by as much of the new text as fits. A text the program puts in is
// shown whole, however long; deleting from it works as usual. Called again,
// the edit takes the new limit.
void LimitTyping(QLineEdit* edit, int limit);
// The edit's typing limit; -1 when it has none.
int TypingLimit(const QLineEdit* edit);

}  // namespace k71q::pages
