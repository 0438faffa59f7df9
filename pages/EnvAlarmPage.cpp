/*
 * Shows a shelf's alarm inputs as rows of radio buttons and sends the user's changes together.
 * ReadValues copies the node's values into three arrays, ShowValues puts them on the rows, a click
 * changes only the arrays and marks the page dirty, and Apply queues the SETs and clears that
 * mark. While the page is dirty, ReadValues and ShowValues do nothing, so a refresh can't undo
 * pending clicks. One index ties together the control table, the arrays, the rows and the shelf's
 * alarm objects.
 */
#include "pages/EnvAlarmPage.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "node/NodeObjects.h"
#include "node/NodeTypes.h"
#include "node/Shelf.h"

namespace k71q::pages {
namespace {

// The table fills these fields by position, so their order must match its columns. The high ids
// are the larger ones: input 0 has 1210 for high and 1201 for low.
struct InputControls {
    const char* label;
    int enable, disable, high, low, state;
};

// Input i: its row label, enable pair, logic pair and state text.
constexpr std::array<InputControls, CEnvAlarmPage::kInputs> kInputTable{{
    {"Scanpoint 1", 1192, 1183, 1210, 1201, 1219},
    {"Scanpoint 2", 1193, 1184, 1211, 1202, 1220},
    {"Scanpoint 3", 1194, 1185, 1212, 1203, 1221},
    {"Scanpoint 4", 1195, 1186, 1213, 1204, 1222},
    {"Fuse fail 1", 1196, 1187, 1214, 1205, 1223},
    {"Fuse fail 2", 1197, 1188, 1215, 1206, 1224},
    {"Fuse fail 3", 1198, 1189, 1216, 1207, 1225},
    {"Fuse fail 4", 1199, 1190, 1217, 1208, 1226},
    {"Fan Tray", 1200, 1191, 1218, 1209, 1227},
}};
// Only the scan points' logic can be changed.
constexpr int kFirstFixedLogic = 4;
// Inputs a line shelf does not have.
constexpr int kFirstControlShelfOnly = 5;

node::CShelf* ShelfOf(node::CManagedObject* object) { return dynamic_cast<node::CShelf*>(object); }

}  // namespace

CEnvAlarmPage::CEnvAlarmPage(node::CManagedObject* shelf) : CLaidOutPage(2038, shelf) {
    SetCaptionId(3070);
    Measure({420, 240});
}

// Bounds the loops that pair shelf inputs with the fixed arrays: a count of 12 gives 9, a count of
// 5 gives 5, and no shelf gives 0, which skips the loop.
int CEnvAlarmPage::InputCount() const {
    node::CShelf* shelf = ShelfOf(Object());
    return shelf ? std::min(shelf->GetEnvAlarmCount(), kInputs) : 0;
}

void CEnvAlarmPage::BuildControls() {
    auto* grid = new QGridLayout(this);
    const char* headings[] = {"Alarm", "Alarm State", "Enable State", "Alarm Logic"};
    // The last two headings span two columns, one for each radio of a pair: heading 2 covers
    // columns 2 and 3, heading 3 covers columns 4 and 5.
    for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(headings[c], this), 0, c == 0 ? 0 : c == 1 ? 1 : c == 2 ? 2 : 4, 1, c >= 2 ? 2 : 1);
    grid->addWidget(new QLabel("Enable/Disable", this), 1, 2, 1, 2);
    grid->addWidget(new QLabel("Active High/Active Low", this), 1, 4, 1, 2);
    for (int i = 0; i < kInputs; ++i) {
        const InputControls& c = kInputTable[static_cast<std::size_t>(i)];
        Row& row = m_rows[static_cast<std::size_t>(i)];
        // The fan tray is the top row of the form.
        const int line = i == kInputs - 1 ? 2 : i + 3;
        row.label = new QLabel(c.label, this);
        row.state = Control(c.state, new QLabel("Clear", this));
        // Room for Active from the start, so the column need not widen when a state changes from
        // Clear.
        row.state->setMinimumWidth(row.state->fontMetrics().horizontalAdvance("Active") + 4);
        row.enable = {Control(c.enable, new QRadioButton(this)), Control(c.disable, new QRadioButton(this))};
        row.logic = {Control(c.high, new QRadioButton(this)), Control(c.low, new QRadioButton(this))};
        // Each pair is a group of its own; the page checks them itself.
        for (QRadioButton* r : {row.enable[0], row.enable[1], row.logic[0], row.logic[1]}) r->setAutoExclusive(false);
        if (i >= kFirstFixedLogic)
            for (QRadioButton* r : row.logic) r->setEnabled(false);
        grid->addWidget(row.label, line, 0);
        grid->addWidget(row.state, line, 1);
        grid->addWidget(row.enable[0], line, 2);
        grid->addWidget(row.enable[1], line, 3);
        grid->addWidget(row.logic[0], line, 4);
        grid->addWidget(row.logic[1], line, 5);
    }
    m_apply = Control(kIdApplyChanges, new QPushButton("  Apply Changes", this));
    m_apply->setEnabled(false);
    grid->addWidget(m_apply, kInputs + 3, 4, 1, 2);
    grid->setRowStretch(kInputs + 4, 1);
}

void CEnvAlarmPage::OnInitDialog() {
    setMinimumSize(TemplateSize());
    node::CShelf* shelf = ShelfOf(Object());
    // A shelf index above 0 is taken as a line shelf: the scan points and Fuse fail 1 stay, inputs
    // 5 to 8 are hidden.
    if (shelf && shelf->ShelfIndex() > 0) {
        for (int i = kFirstControlShelfOnly; i < kInputs; ++i) {
            Row& row = m_rows[static_cast<std::size_t>(i)];
            for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.state),
                               static_cast<QWidget*>(row.enable[0]), static_cast<QWidget*>(row.enable[1]),
                               static_cast<QWidget*>(row.logic[0]), static_cast<QWidget*>(row.logic[1])})
                w->hide();
        }
    }
    // Usable before data arrive: no DisableControls.
}

void CEnvAlarmPage::ReadValues() {
    node::CShelf* shelf = ShelfOf(Object());
    if (!shelf || IsDirty()) return;
    const auto inputs = shelf->EnvAlarms();
    const int n = InputCount();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The list may be shorter than the count or hold a null entry; such an input reads as 0,
        // which Apply never sends.
        node::CEnvironmentalAlarm* input = k < inputs.size() ? inputs[k].get() : nullptr;
        m_enable[k] = input ? input->GetInt(38001) : 0;
        m_logic[k] = input ? input->GetInt(38002) : 0;
        m_state[k] = input ? input->GetInt(38003) : 0;
    }
}

void CEnvAlarmPage::ShowValues() {
    if (IsDirty()) return;
    SetShown(false);
    const int n = InputCount();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        Row& row = m_rows[k];
        row.state->setText(m_state[k] == 1 ? "Active" : "Clear");
        CheckRadioInGroup(m_enable[k], {row.enable[0], row.enable[1]});
        CheckRadioInGroup(m_logic[k], {row.logic[0], row.logic[1]});
    }
    SetShown(true);
}

void CEnvAlarmPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    if (controlId == kIdApplyChanges) {
        Apply();
        return;
    }
    for (int i = 0; i < kInputs; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const InputControls& c = kInputTable[k];
        Row& row = m_rows[k];
        int* field = nullptr;
        std::array<QRadioButton*, 2>* pair = nullptr;
        int value = 0;
        // Id 1184 matches input 1's disable radio, so m_enable[1] becomes 2; the first radio of a
        // pair stands for 1, the second for 2.
        if (controlId == c.enable || controlId == c.disable) {
            field = &m_enable[k], pair = &row.enable, value = controlId == c.enable ? 1 : 2;
        } else if (i < kInputs - 1 && (controlId == c.high || controlId == c.low)) {
            field = &m_logic[k], pair = &row.logic, value = controlId == c.high ? 1 : 2;
        } else {
            continue;
        }
        // A click keeps the pair as the page's values say until a value changes.
        if (*field != value) {
            *field = value;
            MarkDirty();
        }
        // The radios are not auto-exclusive: a click on the checked one unchecks it, and a click
        // on the other leaves both checked. Setting the pair from the field puts either case
        // right, also when no value changed.
        CheckRadioInGroup(*field, {(*pair)[0], (*pair)[1]});
        return;
    }
}

void CEnvAlarmPage::Apply() {
    node::CShelf* shelf = ShelfOf(Object());
    const int n = InputCount();
    if (shelf && n > 0) {
        const auto inputs = shelf->EnvAlarms();
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (k >= inputs.size() || !inputs[k]) continue;
            std::vector<node::SetItem> items;
            // 0: not read yet and not clicked; never sent as a value.
            if (m_enable[k] != 0) AddChange(inputs[k].get(), 38001, m_enable[k], items);
            if (m_logic[k] != 0) AddChange(inputs[k].get(), 38002, m_logic[k], items);
            // One SET per input.
            if (!items.empty()) inputs[k]->QueueSetItems(std::move(items));
        }
    }
    // Done even when no item was queued: from here on ReadValues and ShowValues take the node's
    // values again.
    SetDirty(false);
    m_apply->setEnabled(false);
}

}  // namespace k71q::pages
