#include "pages/EditText.h"

#include <QtGui/QValidator>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>

#include <algorithm>

#include "pages/ObjectPage.h"

namespace k71q::pages {
namespace {

// The edit is where the keys go, or go again once its window is active (an
// editable combo's edit takes the focus through its combo).
bool HoldsFocus(const QLineEdit* edit) {
    const QWidget* focus = edit->window()->focusWidget();
    return focus && (focus == edit || focus == edit->focusProxy());
}

// A limit on what the user puts in, not on the text: QLineEdit's maximum
// length would also cut a longer value that the node gave, and the edit would
// then differ from the page's copy. Every change the user makes passes here
// before the edit takes it; a text that the program sets starts the edit's
// undo history afresh, so it is told apart by having nothing to undo.
class TypingLimitValidator : public QValidator {
public:
    TypingLimitValidator(QLineEdit* edit, int limit) : QValidator(edit), m_edit(edit), m_before(edit->text()), m_limit(limit) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
    }

    void SetLimit(int limit) { m_limit = limit; }
    int Limit() const { return m_limit; }

    State validate(QString& input, int& pos) const override {
        const qsizetype size = input.size();
        if (size <= m_limit || !m_edit->isUndoAvailable()) return Acceptable;
        const QString& before = m_before;
        // The change put input[from, end) in place of before[from, before.size() - tail).
        // Typing and pasting leave the caret at the end of what they put in.
        qsizetype tail = size - pos;
        if (pos < 0 || tail < 0 || tail > before.size() || QStringView(input).right(tail) != QStringView(before).right(tail)) {
            tail = 0;
            while (tail < size && tail < before.size() && input[size - 1 - tail] == before[before.size() - 1 - tail]) ++tail;
        }
        const qsizetype end = size - tail;
        const qsizetype fromLimit = std::min(end, before.size() - tail);
        qsizetype from = 0;
        while (from < fromLimit && input[from] == before[from]) ++from;
        // As much of the new text as fits beside what stays of the old.
        const qsizetype room = std::max<qsizetype>(0, m_limit - (from + tail));
        if (end - from <= room) return Acceptable;
        const qsizetype fits = from + room;
        const qsizetype cut = end - fits;
        input.remove(fits, cut);
        if (pos >= end) pos -= static_cast<int>(cut);
        else if (pos > fits) pos = static_cast<int>(fits);
        return Acceptable;
    }

private:
    const QLineEdit* m_edit;
    QString m_before;  // the edit's text before the change being looked at
    int m_limit;
};

TypingLimitValidator* LimitOf(const QLineEdit* edit) {
    return edit ? const_cast<TypingLimitValidator*>(dynamic_cast<const TypingLimitValidator*>(edit->validator())) : nullptr;
}

// A value wider than its edit widens the edit, never narrows it, so that the
// node's whole value shows and not only the part a typing limit allows. Its
// page grows with it where the page's size was set smaller, and the window
// grows for a larger page as it does for any other.
void WidenToShow(QLineEdit* edit, const QString& text) {
    const QFontMetrics metrics = edit->fontMetrics();
    // The frame and margins around the text, as the edit's own hint counts them
    // (17 'x' of text), and room for the caret after the last letter.
    const int chrome = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    const int need = metrics.horizontalAdvance(text) + chrome + 2;
    if (need <= std::max(edit->sizeHint().width(), edit->minimumWidth())) return;
    edit->setMinimumWidth(need);
    QWidget* page = edit->parentWidget();
    while (page && !qobject_cast<CObjectPage*>(page)) page = page->parentWidget();
    if (!page || !page->layout()) return;
    // The edit's new size reaches its parents' layouts only through posted
    // events: the layouts from the edit up to the page measure again now.
    for (QWidget* w = edit; w != page; w = w->parentWidget()) {
        w->updateGeometry();
        if (QLayout* layout = w->parentWidget()->layout()) layout->invalidate();
    }
    page->layout()->activate();
    const QSize least = page->minimumSize().expandedTo(page->layout()->totalMinimumSize());
    if (least == page->minimumSize()) return;
    page->setMinimumSize(least);
    page->resize(page->size().expandedTo(least));
}

}  // namespace

void ShowTextInEdit(QLineEdit* edit, const QString& text) {
    if (!edit || edit->text() == text) return;
    const bool wholeSelected = edit->hasSelectedText() && edit->selectedText() == edit->text() && HoldsFocus(edit);
    WidenToShow(edit, text);
    edit->setText(text);
    if (wholeSelected) edit->selectAll();
}

void LimitTyping(QLineEdit* edit, int limit) {
    if (!edit) return;
    limit = std::max(0, limit);
    if (TypingLimitValidator* validator = LimitOf(edit)) validator->SetLimit(limit);
    else edit->setValidator(new TypingLimitValidator(edit, limit));
}

int TypingLimit(const QLineEdit* edit) {
    const TypingLimitValidator* validator = LimitOf(edit);
    return validator ? validator->Limit() : -1;
}

}  // namespace k71q::pages
