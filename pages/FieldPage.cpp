/*
 * Runs a page of integer fields from constant tables: it lays out groups, labels and fields in
 * nested grids and keeps one 32-bit slot per field between the node object and the control.
 * ReadValues fills the slots, ShowValues writes them to the controls with the shown flag down, and
 * OnCommand brings user changes back into the slots and marks the page dirty. Apply re-reads the
 * editable fields, turns the slots back into the node's form and hands them on as one list. While
 * the page is dirty, reading and showing return at once, so a refresh cannot overwrite pending
 * edits.
 */
#include "pages/FieldPage.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "pages/EditText.h"

namespace k71q::pages {
namespace {

// The bounds are 64-bit so that a typed or converted value beyond 32 bits can still be compared
// with them instead of wrapping first.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUnsignedMax = std::numeric_limits<std::uint32_t>::max();

// An unsigned field holds the node's 32 bits and shows them as 0 to 4294967295.
bool IsUnsigned(const FieldDef& f) { return f.kind == FieldKind::Unsigned; }
std::int64_t KindMin(const FieldDef& f) { return IsUnsigned(f) ? 0 : kIntMin; }
std::int64_t KindMax(const FieldDef& f) { return IsUnsigned(f) ? kUnsignedMax : kIntMax; }
bool FitsKind(const FieldDef& f, std::int64_t v) { return v >= KindMin(f) && v <= KindMax(f); }
// The 32 bits of a value in the kind's range.
std::int32_t Bits(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// What a slot shows (and a node value means) in the field's kind.
std::int64_t Shown(const FieldDef& f, std::int32_t bits) {
    // The step through uint32_t stops sign extension: bits of -1 show as 4294967295 in an unsigned
    // field and as -1 in a signed one.
    return IsUnsigned(f) ? std::int64_t{static_cast<std::uint32_t>(bits)} : std::int64_t{bits};
}
// What Apply sends for a shown value, before it is checked against the kind.
std::int64_t SentForm(const FieldDef& f, std::int64_t shown) { return (shown - f.offset) * std::max(1, f.scale); }

// With checkedUnlessOff and uncheckedValue 0, a slot of 5 shows ticked; without the flag and with
// checkedValue 1, the same 5 shows clear.
bool ShowsChecked(const FieldDef& f, std::int32_t slot) {
    return f.checkedUnlessOff ? slot != f.uncheckedValue : slot == f.checkedValue;
}

// Decimal integer without the process locale; blanks around it allowed.
bool ParseInteger(const QString& text, std::int64_t& value) {
    // The result counts only when true comes back: for "12a" the number 12 is already in value
    // before the trailing letter makes the parse fail.
    const std::string s = text.trimmed().toStdString();
    if (s.empty() || s.size() > 20) return false;
    const char* first = s.data();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    // Comparing end with the end of the text refuses trailing characters, and ec refuses text
    // without digits and numbers beyond 64 bits.
    return ec == std::errc() && end == s.data() + s.size() && first != end;
}

// A message box hook, when set, takes the place of the modal dialog.
void Tell(const char* text) {
    if (GetPageHooks().messageBox) GetPageHooks().messageBox(text);
    else QMessageBox::warning(nullptr, QString(), QString::fromUtf8(text));
}

// The alternative caption needs both a non-null text and a shared variant bit; otherwise the plain
// caption stands.
const char* CaptionIn(const char* caption, const char* alt, Variants altIn, Variants variant) {
    return alt && (altIn & variant) ? alt : caption;
}

}  // namespace

// A null port yields the card bit alone, and a card type outside 0 to 47 adds no bit, so the
// result can be 0, which matches no mask.
Variants PortVariants(node::CPort* port, int cardType) {
    Variants v = CardVariant(cardType);
    if (!port) return v;
    if (port->GetKind() == node::kPortKindTrunk) v |= kVariantTrunkPort;
    if (node::IsT1E1Port(*port)) {
        // The order decides: at most one of the three bits is set, and a port that passes the IMUX
        // test never gets the DS1 or E1 bit.
        if (node::IsImuxPort(*port)) v |= kVariantImux;
        else if (node::IsDs1Port(*port)) v |= kVariantDs1;
        else if (node::IsE1Port(*port)) v |= kVariantE1;
    }
    return v;
}

// The table holds spans, not copies, so the arrays behind it must outlive the page. m_readSlots is
// copied from m_slots, which relies on m_slots being declared first in the class.
CFieldPage::CFieldPage(int templateId, unsigned captionId, node::CManagedObject* object, Variants variant,
                       FieldTable table, QSize templateSize)
    : CLaidOutPage(templateId, object), m_variant(variant), m_table(table), m_slots(table.fields.size(), 0),
      m_readSlots(m_slots) {
    SetCaptionId(captionId);
    Measure(templateSize);
}

// A radio field answers to the id of any of its buttons, so a click on the third button finds the
// same field as the first. The first match in table order wins, and -1 means that no field has the
// id.
int CFieldPage::IndexOf(int controlId) const {
    for (std::size_t i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef& f = m_table.fields[i];
        if (f.id == controlId) return static_cast<int>(i);
        if (f.kind == FieldKind::Radio)
            for (const FieldChoice& c : f.choices)
                if (c.id == controlId) return static_cast<int>(i);
    }
    return -1;
}

const FieldDef* CFieldPage::Field(int controlId) const {
    const int i = IndexOf(controlId);
    return i < 0 ? nullptr : &m_table.fields[static_cast<std::size_t>(i)];
}

std::int32_t CFieldPage::Slot(int controlId) const {
    const int i = IndexOf(controlId);
    return i < 0 ? 0 : m_slots[static_cast<std::size_t>(i)];
}

// Changes the slot only: the control is not redrawn and the page is not marked dirty. An unknown
// id is ignored. Because m_readSlots stays as it was, Apply can tell that a rule moved a field the
// user cannot edit.
void CFieldPage::SetSlot(int controlId, std::int32_t value) {
    const int i = IndexOf(controlId);
    if (i >= 0) m_slots[static_cast<std::size_t>(i)] = value;
}

// Counts by the same attribute and sent tests that Apply starts with; Apply may then skip some of
// these fields, so this is an upper bound.
int CFieldPage::SendableCount() const {
    int n = 0;
    for (const FieldDef& f : m_table.fields) n += AttributeOf(f) != 0 && In(f.sent) ? 1 : 0;
    return n;
}

// Building, showing, taking and sending a combo all go through here, so that an index in the list
// means the same entry in each of them.
std::span<const FieldChoice> CFieldPage::Choices(const FieldDef& f) const {
    return !f.altChoices.empty() && In(f.altIn) ? f.altChoices : f.choices;
}

// Groups come first, because labels and fields look up their parent widget and grid by group
// index.
void CFieldPage::BuildControls() {
    auto* page = new QGridLayout(this);
    m_groupBoxes.assign(m_table.groups.size(), nullptr);
    std::vector<QGridLayout*> grids(m_table.groups.size(), nullptr);
    std::vector<QWidget*> holders(m_table.groups.size(), nullptr);
    int pageRows = 0, pageColumns = 1;
    for (std::size_t i = 0; i < m_table.groups.size(); ++i) {
        const FieldGroup& g = m_table.groups[i];
        // A parent must stand earlier in the table, as its holder has to exist by now. An index
        // that is negative, its own or a later one puts the group straight on the page.
        const bool nested = g.parent >= 0 && static_cast<std::size_t>(g.parent) < i;
        QWidget* parent = nested ? holders[static_cast<std::size_t>(g.parent)] : this;
        QWidget* holder = nullptr;
        if (g.id != 0 || *g.caption) {
            auto* box = new QGroupBox(CaptionIn(g.caption, g.altCaption, g.altIn, m_variant), parent);
            if (g.id != 0) Control(g.id, box);
            m_groupBoxes[i] = box;
            holder = box;
        } else {
            holder = new QWidget(parent);
        }
        auto* grid = new QGridLayout(holder);
        // A holder without a box gets no margins, so it adds no inset around its cells.
        if (!m_groupBoxes[i]) grid->setContentsMargins(0, 0, 0, 0);
        holders[i] = holder;
        grids[i] = grid;
        QGridLayout* into = nested ? grids[static_cast<std::size_t>(g.parent)] : page;
        into->addWidget(holder, g.row, g.column, g.rowSpan, g.columnSpan);
        // Only groups directly on the page move the row of the Apply button: a group at row 1 with
        // a row span of 2 gives pageRows 3, and the button goes into row 3.
        if (!nested) {
            pageRows = std::max(pageRows, g.row + g.rowSpan);
            pageColumns = std::max(pageColumns, g.column + g.columnSpan);
        }
        holder->setVisible(In(g.shown));
        // Only the disabling is explicit. Qt keeps a child that was disabled by itself grey when
        // its parent is enabled again.
        if (!In(g.enabled)) holder->setEnabled(false);
    }
    // A group index outside the table, such as -1, stands for the page itself.
    auto gridOf = [&](int group) -> std::pair<QWidget*, QGridLayout*> {
        if (group < 0 || static_cast<std::size_t>(group) >= grids.size()) return {this, page};
        return {holders[static_cast<std::size_t>(group)], grids[static_cast<std::size_t>(group)]};
    };
    for (const FieldLabel& l : m_table.labels) {
        auto [parent, grid] = gridOf(l.group);
        auto* label = new QLabel(CaptionIn(l.caption, l.altCaption, l.altIn, m_variant), parent);
        if (l.id != 0) Control(l.id, label);
        grid->addWidget(label, l.row, l.column, 1, l.columnSpan, l.centred ? Qt::AlignCenter : Qt::Alignment());
        label->setVisible(In(l.shown));
        if (!In(l.enabled)) label->setEnabled(false);
    }
    for (const FieldDef& f : m_table.fields) {
        auto [parent, grid] = gridOf(f.group);
        QWidget* made = nullptr;
        switch (f.kind) {
            case FieldKind::Signed:
            case FieldKind::Unsigned: {
                auto* edit = Control(f.id, new QLineEdit(parent));
                if (In(f.readOnly)) edit->setReadOnly(true);
                // Room for ten digits and a sign; wider only wastes the page.
                const int digits = edit->fontMetrics().horizontalAdvance("-0000000000") + 12;
                edit->setMinimumWidth(digits);
                edit->setMaximumWidth(digits);
                made = edit;
                break;
            }
            case FieldKind::Radio: {
                // The holder lets the whole radio group fill one grid cell. Qt unchecks radio
                // buttons among siblings, so a parent of their own also keeps two groups in one
                // box from clearing each other.
                auto* holder = new QWidget(parent);
                auto* box = new QVBoxLayout(holder);
                box->setContentsMargins(0, 0, 0, 0);
                for (const FieldChoice& c : f.choices) {
                    auto* button = Control(c.id, new QRadioButton(c.text, holder));
                    box->addWidget(button);
                    // Greying is done per button, so one choice can be barred while the rest stay
                    // usable; the general step below leaves radio fields out for that reason.
                    if (!In(f.enabled) || !In(c.enabled)) button->setEnabled(false);
                    button->setVisible(In(f.shown) && In(c.shown));
                }
                made = holder;
                break;
            }
            case FieldKind::Check: made = Control(f.id, new QCheckBox(f.caption, parent)); break;
            case FieldKind::Combo: {
                auto* combo = Control(f.id, new QComboBox(parent));
                for (const FieldChoice& c : Choices(f)) combo->addItem(c.text);
                made = combo;
                break;
            }
        }
        grid->addWidget(made, f.row, f.column, 1, f.columnSpan);
        made->setVisible(In(f.shown));
        if (!In(f.enabled) && f.kind != FieldKind::Radio) made->setEnabled(false);
    }
    // Spare room goes after the cells, so rows and columns keep to the top left.
    for (QGridLayout* grid : grids) {
        // Row and column counts are one past the last used index, so the stretch lands on an empty
        // track. The page's own grid is not in this list and gets its row stretch at the end.
        grid->setColumnStretch(grid->columnCount(), 1);
        grid->setRowStretch(grid->rowCount(), 1);
    }
    auto* apply = Control(kIdApplyChanges, new QPushButton("Apply Changes", this));
    apply->setEnabled(false);
    page->addWidget(apply, pageRows, 0, 1, pageColumns, Qt::AlignRight);
    page->setRowStretch(pageRows + 1, 1);
}

void CFieldPage::OnInitDialog() {
    setMinimumSize(TemplateSize());
    OnInitFields();
    DisableControls();
}

// A field without an attribute, or not read in this variant, keeps its slot: 0 from the
// constructor or whatever a hook stored there.
void CFieldPage::ReadValues() {
    node::CManagedObject* object = Object();
    if (!object || IsDirty()) return;
    for (std::size_t i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef& f = m_table.fields[i];
        const std::uint32_t attribute = AttributeOf(f);
        if (attribute == 0 || !In(f.read)) continue;
        // The sum is done in 64 bits and then clamped. With scale 1000 a node value of 1544000
        // shows as 1544; with scale 1 and offset 1, 2147483647 would become 2147483648 in a signed
        // field and is held at 2147483647. A scale below 1 counts as 1.
        const std::int64_t shown = Shown(f, object->GetInt(attribute)) / std::max(1, f.scale) + std::int64_t{f.offset};
        m_slots[i] = Bits(std::clamp(shown, KindMin(f), KindMax(f)));
    }
    // The copy comes after the hook, so slots that AfterRead adjusts count as read and are not
    // taken later for a change made by a rule.
    AfterRead();
    m_readSlots = m_slots;
}

void CFieldPage::ShowValues() {
    if (IsDirty()) return;
    // Setting an edit's text can raise a change notice; with the flag down OnCommand ignores it,
    // so a refresh does not make the page dirty. A slot that BeforeShow changes does differ from
    // m_readSlots.
    SetShown(false);
    BeforeShow();
    for (const FieldDef& f : m_table.fields) ShowField(f.id);
    AfterShow();
    SetShown(true);
}

void CFieldPage::ShowField(int controlId) {
    const int i = IndexOf(controlId);
    if (i < 0) return;
    const FieldDef& f = m_table.fields[static_cast<std::size_t>(i)];
    const std::int32_t slot = m_slots[static_cast<std::size_t>(i)];
    switch (f.kind) {
        case FieldKind::Signed:
        case FieldKind::Unsigned:
            ShowTextInEdit(qobject_cast<QLineEdit*>(FindControl(this, f.id)), QString::number(Shown(f, slot)));
            break;
        case FieldKind::Radio: {
            std::vector<QAbstractButton*> buttons;
            // A button that is not found still takes its place as a null entry, so positions keep
            // matching values.
            for (const FieldChoice& c : f.choices) buttons.push_back(qobject_cast<QAbstractButton*>(FindControl(this, c.id)));
            CheckRadioInGroup(slot, buttons);
            break;
        }
        case FieldKind::Check:
            if (auto* box = qobject_cast<QCheckBox*>(FindControl(this, f.id))) box->setChecked(ShowsChecked(f, slot));
            break;
        case FieldKind::Combo:
            if (auto* combo = qobject_cast<QComboBox*>(FindControl(this, f.id))) {
                // The first entry with the slot's value wins. A value that is not listed leaves
                // index -1, an empty selection, and TakeField then returns the slot untouched.
                int index = -1;
                const auto choices = Choices(f);
                for (std::size_t c = 0; c < choices.size() && index < 0; ++c)
                    if (choices[c].value == slot) index = static_cast<int>(c);
                combo->setCurrentIndex(index);
            }
            break;
    }
}

bool CFieldPage::Convert(const FieldDef& f, std::int32_t& value, bool& notInteger) const {
    notInteger = f.kind == FieldKind::Signed;
    auto* edit = qobject_cast<QLineEdit*>(FindControl(this, f.id));
    if (!edit) return false;
    // The caller's value is written only on success.
    std::int64_t v = 0;
    if (!ParseInteger(edit->text(), v)) return false;
    // What Apply would send must fit the node's 32 bits too.
    if (!FitsKind(f, v) || !FitsKind(f, SentForm(f, v))) return false;
    value = Bits(v);
    return true;
}

bool CFieldPage::TakeField(int controlId, std::int32_t& value) const {
    const int i = IndexOf(controlId);
    if (i < 0) return false;
    const FieldDef& f = m_table.fields[static_cast<std::size_t>(i)];
    // Starts from the slot, so a control that is missing or has no usable selection gives back the
    // present value. The slot itself is not touched; storing the result is up to the caller.
    value = m_slots[static_cast<std::size_t>(i)];
    switch (f.kind) {
        case FieldKind::Signed:
        case FieldKind::Unsigned: {
            bool notInteger = false;
            return Convert(f, value, notInteger);
        }
        case FieldKind::Radio: return true;  // the slot follows the clicks
        case FieldKind::Check:
            // A box the user left as the slot shows it keeps the node's value, whatever it is.
            if (auto* box = qobject_cast<QCheckBox*>(FindControl(this, f.id)); box && box->isChecked() != ShowsChecked(f, value))
                value = box->isChecked() ? f.checkedValue : f.uncheckedValue;
            return true;
        case FieldKind::Combo:
            if (auto* combo = qobject_cast<QComboBox*>(FindControl(this, f.id))) {
                const auto choices = Choices(f);
                const int index = combo->currentIndex();
                // No selection keeps the node's value, which Apply then leaves alone.
                if (index >= 0 && static_cast<std::size_t>(index) < choices.size())
                    value = choices[static_cast<std::size_t>(index)].value;
            }
            return true;
    }
    return false;
}

bool CFieldPage::UserCanEdit(const FieldDef& f) const {
    if (!In(f.shown) || In(f.readOnly)) return false;
    auto usable = [this](int id) {
        const QWidget* w = FindControl(this, id);
        // isEnabled is false under a disabled group as well. isVisibleTo asks whether the control
        // would show if the page did, so fields still count while the page itself is not on
        // screen.
        return w && w->isEnabled() && w->isVisibleTo(this);
    };
    if (f.kind != FieldKind::Radio) return usable(f.id);
    // One usable button is enough to make a radio group editable.
    for (const FieldChoice& c : f.choices)
        if (usable(c.id)) return true;
    return false;
}

bool CFieldPage::TakeFields(bool prompt) {
    // Work goes into a copy that replaces the slots only after the last field has converted; the
    // first failure leaves all slots as they were.
    std::vector<std::int32_t> taken = m_slots;
    for (std::size_t i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef& f = m_table.fields[i];
        // Only what the user can edit is taken: a greyed, hidden or read-only
        // field keeps what the node gave, and a value that does not read back
        // there cannot block the page's Apply.
        if (!Exchanged(f) || !UserCanEdit(f)) continue;
        if (TakeField(f.id, taken[i])) continue;
        if (prompt) {
            Tell(f.kind == FieldKind::Unsigned ? kNotPositive : kNotInteger);
            if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, f.id))) {
                edit->setFocus();
                edit->selectAll();
            }
        }
        return false;
    }
    m_slots = std::move(taken);
    return true;
}

void CFieldPage::Apply() {
    if (!TakeFields(true)) return;
    node::CManagedObject* object = Object();
    std::vector<node::SetItem> items;
    for (std::size_t i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef& f = m_table.fields[i];
        const std::uint32_t attribute = AttributeOf(f);
        // Items are collected in table order, which is the order in which they are sent.
        if (attribute == 0 || !In(f.sent)) continue;
        const std::int32_t slot = m_slots[i];
        // A field the user cannot edit goes out only when the page's own rule changed it.
        if (!UserCanEdit(f) && slot == m_readSlots[i]) continue;
        if (f.kind == FieldKind::Combo) {
            // A combo value without an entry was shown as no selection, so it is not sent back.
            bool listed = false;
            for (const FieldChoice& c : Choices(f)) listed = listed || c.value == slot;
            if (!listed) continue;
        }
        // Undoes the read conversion: a slot of 1544 with scale 1000 and offset 0 goes out as
        // 1544000. Shown comes first so that an unsigned slot above 2147483647 is not taken as
        // negative.
        const std::int64_t sent = SentForm(f, Shown(f, slot));
        // Slots that did not come through Convert, such as one set by a hook, are range-checked
        // here and left out when they do not fit.
        if (!FitsKind(f, sent)) continue;
        AddChange(object, attribute, Bits(sent), items);
    }
    ApplyCollected(std::move(items));
}

void CFieldPage::OnRadioClicked(std::size_t field, int button) {
    const FieldDef& f = m_table.fields[field];
    auto* clicked = qobject_cast<QAbstractButton*>(FindControl(this, button));
    // Only the button that ends up checked matters; a notice for one that is not is dropped.
    if (!clicked || !clicked->isChecked()) return;
    int value = 0;
    for (std::size_t c = 0; c < f.choices.size(); ++c)
        if (f.choices[c].id == button) value = static_cast<int>(c) + 1;
    if (value == 0 || value == m_slots[field]) return;
    // The slot is stored and the page marked dirty before the hook runs, so a page's rule sees the
    // new value and can adjust other fields from it.
    m_slots[field] = value;
    ShowField(f.id);
    MarkDirty();
    OnFieldChanged(f.id);
}

void CFieldPage::OnCommand(int controlId, int code) {
    if (controlId == kIdApplyChanges) {
        if (code == notify::BnClicked) Apply();
        return;
    }
    const int i = IndexOf(controlId);
    if (i < 0) return;
    const auto index = static_cast<std::size_t>(i);
    const FieldDef& f = m_table.fields[index];
    switch (f.kind) {
        case FieldKind::Signed:
        case FieldKind::Unsigned:
            if (code == notify::EnChange) {
                if (!IsShown()) return;
                // Half-typed text such as a lone minus sign already makes the page dirty, which
                // keeps a refresh from replacing it. The slot follows only once the text converts.
                MarkDirty();
                std::int32_t value = 0;
                if (TakeField(f.id, value) && value != m_slots[index]) {
                    m_slots[index] = value;
                    OnFieldChanged(f.id);
                }
            } else if (code == notify::EnKillFocus) {
                const std::int32_t before = m_slots[index];
                // Leaving an edit re-reads all editable fields, but only a move of this field's
                // own slot marks the page dirty here.
                if (TakeFields(false) && m_slots[index] != before) MarkDirty();
            }
            break;
        case FieldKind::Radio:
            if (code == notify::BnClicked) OnRadioClicked(index, controlId);
            break;
        case FieldKind::Check:
        case FieldKind::Combo: {
            if (code != notify::BnClicked && code != notify::CbnSelChange) return;
            std::int32_t value = 0;
            // No shown flag is needed: after ShowField the control stands for the slot's own
            // value, so a notice caused by a refresh takes back the same number and stops here.
            if (!TakeField(f.id, value) || value == m_slots[index]) return;
            m_slots[index] = value;
            MarkDirty();
            OnFieldChanged(f.id);
            break;
        }
    }
}

}  // namespace k71q::pages
