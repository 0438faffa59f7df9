/*
 * Runs a page of controls that edits one managed object, with the controls known by integer ids.
 * Create builds and shows the page once; RegisterControl and the event filter turn Qt signals and
 * focus changes into id and code pairs, which Notify hands to the hook and then to OnCommand. The
 * sending helpers first grey the page with DisableControls and then queue the set on the object.
 * OnObjectChanged closes that cycle: it restores the saved enabled states before it rereads and
 * shows the values.
 */
#include "pages/ObjectPage.h"

#include <QtCore/QEvent>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <charconv>
#include <memory>

#include "pages/PageStrings.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {
namespace {

// A dynamic property lets a widget of any class carry an id without being subclassed.
constexpr const char* kIdProperty = "controlId";

PageHooks& Hooks() {
    static PageHooks hooks;
    return hooks;
}

// 0 is what ControlId gives for a widget without an id, and 65535 is -1 cut to sixteen bits.
// DisableControls saves states by id, so a control without one of its own could not be found again
// and is left alone.
bool IsNamedId(int id) { return id != 0 && id != -1 && id != 65535; }

// A menu opened by a click, by Alt or Alt+F, a context menu or a combo's list
// takes the keyboard only while it is open: the control has not been left.
// A combo's list takes the focus from its combo with no reason of its own,
// while its popup is open.
bool FocusGoesToMenu(const QFocusEvent* event) {
    return event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason ||
           QApplication::activePopupWidget() != nullptr;
}

bool IsMenu(const QWidget* widget) {
    return qobject_cast<const QMenuBar*>(widget) || widget->window()->windowType() == Qt::Popup;
}

// Every focus change of the application, passed on before the widget that
// it reaches sees it.
class FocusWatch : public QObject {
public:
    explicit FocusWatch(std::function<void(QWidget*, const QFocusEvent*)> seen) : m_seen(std::move(seen)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // QWindow objects receive focus events too, so the type check has to come before the cast
        // to QWidget.
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched->isWidgetType())
            m_seen(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event));
        return false;
    }

private:
    std::function<void(QWidget*, const QFocusEvent*)> m_seen;
};

// Unsigned decimal with at least two digits, without the process locale.
void AppendTwoDigits(std::string& out, unsigned long value) {
    // The longest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    // 7 becomes "07" and 0 becomes "00", while 123 keeps its three digits.
    if (end - buf < 2) out += '0';
    out.append(buf, end);
}

}  // namespace

void SetControlId(QWidget* widget, int id) {
    if (widget) widget->setProperty(kIdProperty, id);
}

int ControlId(const QWidget* widget) {
    if (!widget) return 0;
    QVariant v = widget->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// Searches the descendants at every depth but not root itself, and returns the first match, so an
// id has to be unique within a page.
QWidget* FindControl(const QWidget* root, int id) {
    if (!root) return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (ControlId(w) == id) return w;
    return nullptr;
}

void SetPageHooks(PageHooks hooks) { Hooks() = std::move(hooks); }
const PageHooks& GetPageHooks() { return Hooks(); }

void SetRadioCheck(int index, int position, QAbstractButton* button) {
    if (!button) return;
    const bool check = index == position;
    // An exclusive group refuses to uncheck its checked button; the helper
    // must be able to show "none".
    QButtonGroup* group = button->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (groupExclusive) group->setExclusive(false);
    // Without a group, autoExclusive alone makes Qt ignore an uncheck of the checked button, so it
    // is lifted as well and put back afterwards.
    button->setAutoExclusive(false);
    button->setChecked(check);
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
}

// The value counts from 1: 2 checks the button at index 1, and 0 gives index -1, which matches no
// button and clears the group. Buttons past the twelfth are left as they are.
void CheckRadioInGroup(int value, std::span<QAbstractButton* const> buttons) {
    const int count = static_cast<int>(std::min<std::size_t>(buttons.size(), 12));
    for (int i = 0; i < count; ++i) SetRadioCheck(value - 1, i, buttons[static_cast<std::size_t>(i)]);
}

void CheckRadioInGroup(int value, std::initializer_list<QAbstractButton*> buttons) {
    CheckRadioInGroup(value, std::span<QAbstractButton* const>(buttons.begin(), buttons.size()));
}

void MessageBoxFromString(unsigned stringId) {
    std::string text(PageString(stringId));
    // A hook replaces the modal box entirely, so a call with one set does not wait for the user.
    if (Hooks().messageBox) {
        Hooks().messageBox(text);
        return;
    }
    QMessageBox::information(nullptr, QString::fromUtf8(PageString(kIdsAppTitle)), QString::fromStdString(text));
}

CObjectPage::CObjectPage(int templateId, node::CManagedObject* object)
    : QWidget(nullptr), m_object(object), m_templateId(templateId) {}

CObjectPage::~CObjectPage() {
    // The watch's callback uses this page, so it comes off the application before the page is
    // taken apart.
    FocusBackFromMenu();
    // The controls outlive this part of the page while QWidget deletes them.
    for (QWidget* child : findChildren<QWidget*>()) child->removeEventFilter(this);
}

QSize CObjectPage::TemplateSize() const { return ScaledToFont(m_templateSize, font()); }

void CObjectPage::SetFormSize(const FormSize& size) {
    m_least = size.least;
    m_templateSize = size.whole;
}

void CObjectPage::MeasureWithLists(const std::function<void()>& build, QSize templatePixels, int rows) {
    SetFormSize(MeasureFormWithRows(
        this, build,
        [this, rows] {
            // Lists side by side: the one that lacks the most counts.
            int lack = 0;
            // The page itself may still be hidden here, so visibility is asked relative to it. The
            // lack starts at 0, so a list with height to spare never gives a negative result.
            for (const QTreeWidget* list : findChildren<QTreeWidget*>())
                if (list->isVisibleTo(this)) lack = std::max(lack, ListHeightForRows(list, rows) - list->height());
            return lack;
        },
        templatePixels));
}

QString CObjectPage::Caption() const { return QString::fromUtf8(PageString(m_captionId)); }

// Only the first call has an effect; a later one returns true even if it names another parent. The
// order matters: the controls must exist before they are scaled to the font, and OnInitDialog runs
// with them in place and m_created already set, so a refresh started from there does reach
// ShowValues.
bool CObjectPage::Create(QWidget* parent) {
    if (m_created) return true;
    m_parentWindow = parent;
    setParent(parent);
    if (m_least.isValid()) FillParent(this, ScaledToFont(m_least, font()));
    else setFixedSize(TemplateSize());
    BuildControls();
    ScaleChildrenToFont(this);
    m_created = true;
    OnInitDialog();
    move(0, 0);
    raise();
    show();
    return true;
}

void CObjectPage::OnObjectChanged() {
    if (!m_object || !m_object->IsValid()) return;
    // Restored even when the page is inactive or the object reports no change, or the page would
    // stay grey. It comes before ShowValues and AfterRefresh so that what they enable or grey is
    // not overridden.
    RestoreControls();
    if (m_active && m_object->IsChanged()) {
        ReadValues();
        if (m_created) ShowValues();
    }
    if (m_created) AfterRefresh();
}

void CObjectPage::DisableControls() {
    if (!m_restorePending) m_saved.clear();
    // Pending from the start: greying the focused control moves the focus,
    // and a handler that greys the page again from there keeps what this
    // walk has seen so far.
    m_restorePending = true;
    for (QWidget* child : findChildren<QWidget*>()) {
        const int id = ControlId(child);
        if (!IsNamedId(id)) continue;
        bool known = false;
        for (const auto& s : m_saved) known = known || s.id == id;
        // A control greyed by an earlier call keeps the state it had before it;
        // only its own flag counts, not a greyed parent's.
        if (!known) m_saved.push_back({id, !child->testAttribute(Qt::WA_ForceDisabled)});
        child->setEnabled(false);
    }
}

// Enables only what was enabled before the greying, so a control that was already grey stays so.
// The saved list is kept until the next DisableControls starts a new one.
void CObjectPage::RestoreControls() {
    for (const auto& s : m_saved) {
        if (!s.enabled) continue;
        if (QWidget* w = FindControl(this, s.id)) w->setEnabled(true);
    }
    m_restorePending = false;
}

void CObjectPage::AddChange(node::CManagedObject* object, std::uint32_t attributeId, std::int32_t value,
                            std::vector<node::SetItem>& items) {
    if (!object) return;
    // Only values that differ from the object's are collected, so an untouched page yields an
    // empty list, for which ApplyCollected sends nothing.
    if (object->GetInt(attributeId) != value) items.push_back(node::SetItem::Integer(attributeId, value));
}

void CObjectPage::InsertNameValueRow(QTreeWidget* list, const QString& name, const QString& value, int row) {
    if (!list) return;
    // With three rows, -1 inserts at the top and 10 appends at index 3.
    row = std::clamp(row, 0, list->topLevelItemCount());
    auto* item = new QTreeWidgetItem();
    item->setText(0, name);
    list->insertTopLevelItem(row, item);
    item->setText(1, value);
}

void CObjectPage::AddStringToList(QListWidget* list, unsigned stringId) {
    if (!list) return;
    std::string_view text = PageString(stringId);
    if (text.empty()) return;
    list->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// 3725 seconds give 62 minutes and 5 seconds, then 1 hour and 2 minutes: "01:02:05". Hours do not
// roll over into days, so 360000 gives "100:00:00".
std::string CObjectPage::FormatElapsed(std::uint32_t seconds) {
    unsigned long minutes = seconds / 60;
    unsigned long secs = seconds % 60;
    unsigned long hours = 0;
    if (minutes >= 60) {
        hours = minutes / 60;
        minutes %= 60;
    }
    std::string out;
    AppendTwoDigits(out, hours);
    out += ':';
    AppendTwoDigits(out, minutes);
    out += ':';
    AppendTwoDigits(out, secs);
    return out;
}

void CObjectPage::SetNameValueColumns(QTreeWidget* list) {
    if (!list) return;
    list->setColumnCount(2);
    list->setHeaderLabels({"Name", "Value"});
    list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    list->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    FitColumnsToCells(list, EqualShares(2));
}

void CObjectPage::OnInitDialogDisabled() { DisableControls(); }

void CObjectPage::OnInitDialogNameValue(QTreeWidget* list) {
    SetNameValueColumns(list);
    DisableControls();
}

void CObjectPage::ApplyCollected(std::vector<node::SetItem> items) {
    m_dirty = false;
    // Greyed before DisableControls records the states, so a new record holds the button as
    // disabled and the restore does not bring it back.
    if (QWidget* apply = FindControl(this, kIdApplyChanges)) apply->setEnabled(false);
    // With nothing to send the page must not be greyed, as no answer to a set would follow to
    // restore it.
    if (items.empty() || !m_object) return;
    DisableControls();
    m_object->QueueSetItems(std::move(items));
}

bool CObjectPage::SendChoice(std::uint32_t attributeId, int code, int& copy,
                             std::span<QAbstractButton* const> group) {
    // Codes count from 1. Code 0 wraps to a huge index here, but the test of code below rejects it
    // before the index is used.
    const auto index = static_cast<std::size_t>(code - 1);
    if (!m_object || code < 1 || index >= group.size() || !group[index] || !group[index]->isChecked()) return false;
    // A click on the choice already in effect sends nothing. With copy at 2, code 3 passes, sets
    // copy to 3 and is queued.
    if (code == copy) return false;
    copy = code;
    CheckRadioInGroup(code, group);
    DisableControls();
    m_object->QueueSetInt(attributeId, code);
    return true;
}

void CObjectPage::SendTextOnLeave(int code, const QLineEdit* edit, std::string& copy, std::uint32_t attributeId) {
    if (!edit) return;
    std::string text = edit->text().toStdString();
    if (code == notify::EnChange) {
        // textChanged also fires when the program fills the edit, so changes do not count until
        // m_shown is set.
        if (!m_shown) return;
        if (text != copy) m_dirty = true;
        copy = std::move(text);
    } else if (code == notify::EnKillFocus) {
        // The copy has followed each keystroke and usually equals the text by now, so m_dirty is
        // what remembers the edit. Typing "abc" over "ab" and going back to "ab" still sends "ab".
        const bool send = m_dirty || text != copy;
        copy = std::move(text);
        // Cleared first: greying the page moves the focus through the edit,
        // and its second kill-focus must find nothing left to send.
        m_dirty = false;
        if (!send) return;
        DisableControls();
        if (m_object) m_object->QueueSetString(attributeId, copy);
    }
}

void CObjectPage::MarkDirty() {
    m_dirty = true;
    if (QWidget* apply = FindControl(this, kIdApplyChanges)) apply->setEnabled(true);
}

// Clicks and a combo's activated signal report the user's choices, not values set by ShowValues;
// textChanged reports both. Edits and combos also get the event filter, since their focus changes
// have no signal here.
void CObjectPage::RegisterControl(int id, QWidget* widget) {
    SetControlId(widget, id);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this, [this, id] { Notify(id, notify::BnClicked); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textChanged, this, [this, id] { Notify(id, notify::EnChange); });
        edit->installEventFilter(this);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, &QComboBox::activated, this, [this, id] { Notify(id, notify::CbnSelChange); });
        combo->installEventFilter(this);
    }
}

bool CObjectPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusOut) {
            if (FocusGoesToMenu(static_cast<QFocusEvent*>(event))) {
                FocusWentToMenu(widget);
            } else {
                // Forgotten first, so that the watch cannot report the same leave a second time.
                if (widget == m_inMenu) FocusBackFromMenu();
                NotifyFocus(widget, false);
            }
        } else if (widget == m_inMenu) {
            // Back from the menu to the same control: neither a kill-focus nor a set-focus is
            // sent, as if it had never been left.
            FocusBackFromMenu();
        } else {
            NotifyFocus(widget, true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CObjectPage::NotifyFocus(QWidget* control, bool in) {
    if (qobject_cast<QLineEdit*>(control))
        Notify(ControlId(control), in ? notify::EnSetFocus : notify::EnKillFocus);
    else if (qobject_cast<QComboBox*>(control))
        Notify(ControlId(control), in ? notify::CbnSetFocus : notify::CbnKillFocus);
}

void CObjectPage::FocusWentToMenu(QWidget* control) {
    if (m_inMenu == control) return;
    // Another control was still waiting on a menu; it gets its overdue kill-focus before this one
    // takes its place.
    if (m_inMenu) LeaveFromMenu();
    m_inMenu = control;
    // From the menu the focus may go on to a control or window that this
    // page does not watch, or leave the application from the menu bar.
    if (!m_menuWatch) {
        m_menuWatch = std::make_unique<FocusWatch>([this](QWidget* widget, const QFocusEvent* event) {
            // A return to the waiting control is left to the page's own event filter, which
            // cancels the wait.
            if (!m_inMenu || widget == m_inMenu) return;
            const bool elsewhere = event->type() == QEvent::FocusIn && !IsMenu(widget);
            const bool windowLeft = event->type() == QEvent::FocusOut && IsMenu(widget) &&
                                    event->reason() == Qt::ActiveWindowFocusReason;
            if (elsewhere || windowLeft) LeaveFromMenu();
        });
    }
    // Installing a filter that is already installed only moves it, so the watch still sees each
    // event once.
    qApp->installEventFilter(m_menuWatch.get());
}

void CObjectPage::FocusBackFromMenu() {
    m_inMenu = nullptr;
    if (m_menuWatch) qApp->removeEventFilter(m_menuWatch.get());
}

void CObjectPage::LeaveFromMenu() {
    QWidget* left = m_inMenu;
    // Cleared before the notification, because a kill-focus handler may grey the page and move the
    // focus, which would bring the watch back here for the same control.
    FocusBackFromMenu();
    NotifyFocus(left, false);
}

void CObjectPage::Notify(int controlId, int code) {
    if (Hooks().pageCommand) {
        const bool setFocus = code == notify::EnSetFocus || code == notify::CbnSetFocus;
        const bool killFocus = code == notify::EnKillFocus || code == notify::CbnKillFocus;
        // The hook runs ahead of OnCommand, so it sees the state before the page reacts. Both
        // flags are false for clicks, text changes and selections.
        Hooks().pageCommand(setFocus, killFocus);
    }
    OnCommand(controlId, code);
}

}  // namespace k71q::pages
