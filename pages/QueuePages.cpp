/*
 * Builds and drives two tabs for queue settings, a dialog for the queue size and a tab for a
 * protection group. The queue tabs share a base that turns the priority and direction boxes into a
 * queue index, and a new selection rereads and reshows that queue. ReadValues copies attributes
 * into members and ShowValues puts them into the controls. On the queue tabs an edit marks the
 * page dirty, and both methods then skip their work until Apply has parsed the entries, or another
 * queue is selected. Apply collects the changes and sends them in one batch. The protection group
 * tab has no such step: a radio click is passed on at once.
 */
#include "pages/QueuePages.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "node/Queue.h"
#include "node/Shelf.h"
#include "pages/EditText.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {
namespace {

constexpr int kIdTitle = 1423;
constexpr int kIdPriority = 1357;
constexpr int kIdDirection = 1361;
// These values are also the positions of "Ingress" and "Egress" in the direction box, so the order
// of its items must stay in step with them.
constexpr int kIngress = 0, kEgress = 1;
constexpr const char* kNotANumber = "Please enter a number.";
constexpr const char* kSizeRange = "Please enter an integer between 0 and 65535.";

// Queue condition texts by bit (string 3000 + bit).
const std::map<int, const char*>& ConditionTexts() {
    // Bits 30 and 31 have no entry, so a lookup has to cope with a miss. The table is built once,
    // on the first call.
    static const std::map<int, const char*> table{
        {0, "Diagnostic test failure"}, {1, "Software download failure"}, {2, "Loss of signal"},
        {3, "Loss of frame"}, {4, "High error rate"}, {5, "Resource Overflow"}, {6, "AIS"},
        {7, "RDI"}, {8, "LCD"}, {9, "Rate degraded"}, {10, "Loopback activated"},
        {11, "Unequipped"}, {12, "Equipment failed"}, {13, "Dependent resource disabled"},
        {14, "Standby from a protection group"}, {15, "Primary service provider"},
        {16, "Attribute fail condition"}, {17, "Attribute incomplete"}, {18, "Attribute downrev"},
        {19, "Attribute mismatch"}, {20, "Uninitialized"}, {21, "Interface disabled"},
        {22, "Initialization required"}, {23, "Provisioning data out of range"},
        {24, "MCP synchronization underway"}, {25, "Loss of power"}, {26, "Trace mismatch"},
        {27, "Path label mismatch"}, {28, "BER"}, {29, "LOP"},
    };
    return table;
}

// "%.1f"/"%.3f" in the C locale whatever the process locale is.
QString Fixed(double value, int decimals) {
    // to_chars writes no terminating null, so the string is made from the exact length. A value
    // whose digits don't fit the 64 characters gives an empty string. Fixed(12.5, 3) gives
    // "12.500".
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return {};
    return QString::fromLatin1(buf, static_cast<qsizetype>(end - buf));
}

// Turns a number from the page into the node's integer unit. It rounds instead of truncating
// because decimal fractions are inexact in a double: 1.005 * 1000 comes out just below 1005, and a
// plain cast would make it 1004.
int Scaled(double value, double factor) { return static_cast<int>(std::lround(value * factor)); }

// Goes through the page hook when one is set, so that no modal box opens; otherwise a warning box
// blocks until it is closed.
void Tell(const char* text) {
    if (GetPageHooks().messageBox) GetPageHooks().messageBox(text);
    else QMessageBox::warning(nullptr, QString(), QString::fromUtf8(text));
}

// A label and its edit in the next row of a grid.
QLineEdit* AddEdit(CObjectPage* page, QGridLayout* grid, int row, const char* label, QWidget* parent) {
    auto* text = new QLabel(label, parent);
    auto* edit = new QLineEdit(parent);
    // Room for ten characters plus a small margin, so that the layout can't squeeze the field
    // below a typical entry.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("000000.000") + 12);
    text->setBuddy(edit);
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row, 1);
    (void)page;
    return edit;
}

}  // namespace

// Accepts plain decimals with a point, whatever the locale. The whole trimmed text has to be used
// up, so "12,5", "1e3" and "5 %" all fail, as does a leading plus sign. from_chars does read "inf"
// and "nan", which is why the result is also tested for being finite. On failure value keeps what
// it had.
bool ParseDecimal(const QString& text, double& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// --- CLaidOutPage -----------------------------------------------------------

void CLaidOutPage::Measure(QSize templateSize) {
    // Create builds the real controls.
    SetTemplateSize(MeasureForm(this, [this] { BuildControls(); }, templateSize));
}

// For a page with lists: rows is the number of list rows the measured size has to allow for. Like
// Measure, it runs the virtual BuildControls, so it belongs in the constructor of the class that
// supplies the form; called from a base constructor it would not reach the derived BuildForm.
void CLaidOutPage::MeasureWithRows(QSize templateSize, int rows) {
    MeasureWithLists([this] { BuildControls(); }, templateSize, rows);
}

// --- CQueuePage -------------------------------------------------------------

CQueuePage::CQueuePage(int templateId, unsigned captionId, node::CQueueManager* manager, node::CPort* port)
    : CLaidOutPage(templateId, manager), m_manager(manager), m_port(port) {
    // The caption is set here and the measuring is left to the derived constructors, because
    // BuildControls uses Caption() for the group title and calls BuildForm, which isn't the
    // derived one yet at this point.
    SetCaptionId(captionId);
}

// Egress queues come first, then ingress, each in the order Low, Medium, High: Low egress is 0,
// High egress 2, Low ingress 3 and High ingress 2 + 3 = 5. An index out of range, such as the -1
// of a combo box without a selection, gives -1.
int CQueuePage::GetQueueIndex(int priorityIndex, int directionIndex) {
    if (priorityIndex < 0 || priorityIndex > 2) return -1;
    if (directionIndex == kEgress) return priorityIndex;
    if (directionIndex == kIngress) return priorityIndex + 3;
    return -1;
}

// Looked up anew on each call, so it follows m_queueIndex. The result can be null, and callers
// have to check it.
node::CQueue* CQueuePage::SelectedQueue() const { return m_manager ? m_manager->Queue(m_queueIndex) : nullptr; }

// Builds the frame that the queue tabs share. The selection group takes cell (0, 0) of the title
// group's grid; BuildForm places the tab's own groups around it.
void CQueuePage::BuildControls() {
    auto* grid = new QGridLayout(this);
    m_title = Control(kIdTitle, new QGroupBox(Caption(), this));
    auto* titleGrid = new QGridLayout(m_title);
    auto* select = new QGroupBox("Select Queue", m_title);
    auto* selectGrid = new QGridLayout(select);
    m_priority = Control(kIdPriority, new QComboBox(select));
    m_priority->addItems({"Low", "Medium", "High"});
    m_direction = Control(kIdDirection, new QComboBox(select));
    m_direction->addItems({"Ingress", "Egress"});
    selectGrid->addWidget(new QLabel("Priority:", select), 0, 0);
    selectGrid->addWidget(m_priority, 0, 1);
    selectGrid->addWidget(new QLabel("Direction:", select), 1, 0);
    selectGrid->addWidget(m_direction, 1, 1);
    titleGrid->addWidget(select, 0, 0);
    // Has to come after m_title exists, since the derived forms use it as the parent of their
    // groups.
    BuildForm(titleGrid);
    m_apply = Control(kIdApplyChanges, new QPushButton("Apply Changes", this));
    m_apply->setEnabled(false);
    grid->addWidget(m_title, 0, 0, 1, 2);
    grid->addWidget(m_apply, 1, 1);
    // The empty third row takes up the spare height, so the groups and the button stay together at
    // the top.
    grid->setRowStretch(2, 1);
}

// Chooses the first queue and locks the choices the port doesn't offer. The default is Low,
// Egress, index 0. A port of kind MLA on an MLA card, for example, ends up at Low, Ingress with
// both boxes locked, which is index 3.
void CQueuePage::OnInitDialog() {
    using namespace node;
    setMinimumSize(TemplateSize());
    m_priority->setCurrentIndex(0);
    m_direction->setCurrentIndex(kEgress);
    // Without a port neither value matches a case below, so both boxes stay free at their
    // defaults.
    const int kind = m_port ? m_port->GetKind() : -1;
    const int type = m_port ? m_port->GetCardType() : kCardUnconfigured;
    if (kind == kPortKindLine) {
        // A line port stays on the egress default set above.
        m_direction->setEnabled(false);
        CShelf* shelf = m_port->Card() ? m_port->Card()->Shelf() : nullptr;
        if (shelf) {
            constexpr int kLsmPositionLcs = 24, kLsmPositionElcs = 18;
            const int shelfType = shelf->GetType();
            // The slot to look in depends on the shelf type: 24 or 18 for the two known types. Any
            // other type gives -1, and the lookup is skipped, leaving the priority selectable.
            const int position = shelfType == kUnitLcs ? kLsmPositionLcs : shelfType == kUnitElcs ? kLsmPositionElcs : -1;
            CCard* lsm = position >= 0 ? shelf->GetCard(position) : nullptr;
            // With such a card in that slot the priority stays at Low.
            if (lsm && lsm->GetType() == kCardLsm) m_priority->setEnabled(false);
        }
    } else if (kind == kPortKindLsm || type == kCardLsmt1 || type == kCardLsme1) {
        // These ports are fixed to ingress, but their priority can still be chosen.
        m_direction->setCurrentIndex(kIngress);
        m_direction->setEnabled(false);
    } else if (kind == kPortKindMla && type == kCardMla) {
        m_priority->setEnabled(false);
        m_direction->setCurrentIndex(kIngress);
        m_direction->setEnabled(false);
    }
    // Taken only after the port rules have settled the boxes, so that the index matches what is
    // displayed and OnSelectionChange compares against the right starting point.
    m_priorityIndex = m_priority->currentIndex();
    m_directionIndex = m_direction->currentIndex();
    m_queueIndex = GetQueueIndex(m_priorityIndex, m_directionIndex);
    DisableControls();
}

// Keeps the two selection boxes for itself and passes everything else, including Apply Changes, to
// the derived page.
void CQueuePage::OnCommand(int controlId, int code) {
    if ((controlId == kIdPriority || controlId == kIdDirection) && code == notify::CbnSelChange) {
        OnSelectionChange();
        return;
    }
    OnPageCommand(controlId, code);
}

void CQueuePage::OnSelectionChange() {
    const int p = m_priority->currentIndex(), d = m_direction->currentIndex();
    // Picking the entry that is already selected changes nothing, and so keeps edits that haven't
    // been applied.
    if (p == m_priorityIndex && d == m_directionIndex) return;
    m_priorityIndex = p;
    m_directionIndex = d;
    m_queueIndex = GetQueueIndex(p, d);
    // Edits typed for the old queue must not reach the new one.
    SetDirty(false);
    m_apply->setEnabled(false);
    // Works only because the dirty flag was cleared above: both calls return early on a dirty
    // page, and the old queue's numbers would stay under the new selection.
    ReadValues();
    ShowValues();
}

// For example "Egress, Low Priority Queue"; the derived pages put their own words in front.
QString CQueuePage::QueueTitle() const {
    return m_direction->currentText() + ", " + m_priority->currentText() + " Priority Queue";
}

// Reads one entry for Apply. On a bad one it tells the user, selects the text so that typing
// replaces it, and returns false, on which the caller must stop before sending.
bool CQueuePage::TakeNumber(QLineEdit* edit, double& value) {
    if (ParseDecimal(edit->text(), value)) return true;
    Tell(kNotANumber);
    edit->setFocus();
    edit->selectAll();
    return false;
}

// --- CQueueManagerPage ------------------------------------------------------

CQueueManagerPage::CQueueManagerPage(node::CQueueManager* manager, node::CPort* port)
    : CQueuePage(172, 3092, manager, port) {
    // The conditions list is measured with one row in view.
    MeasureWithRows({420, 240}, 1);
}

void CQueueManagerPage::BuildForm(QGridLayout* grid) {
    QWidget* parent = m_title;
    auto* epd = new QGroupBox("EPD/PPD and EFCI", parent);
    auto* epdBox = new QVBoxLayout(epd);
    m_epdBox = Control(1358, new QCheckBox("EPD/PPD Enable", epd));
    m_efciBox = Control(1359, new QCheckBox("EFCI Enable", epd));
    epdBox->addWidget(m_epdBox);
    epdBox->addWidget(m_efciBox);
    auto* thresholds = new QGroupBox("Thresholds (percent)", parent);
    auto* tGrid = new QGridLayout(thresholds);
    m_ppdEdit = Control(1364, AddEdit(this, tGrid, 0, "PPD:", thresholds));
    m_onsetEdit = Control(1367, AddEdit(this, tGrid, 1, "EPD Onset:", thresholds));
    m_abateEdit = Control(1368, AddEdit(this, tGrid, 2, "EPD Abate:", thresholds));
    m_efciEdit = Control(1369, AddEdit(this, tGrid, 3, "EFCI:", thresholds));
    auto* size = Control(1362, new QPushButton("Queue Size", parent));
    auto* conditions = new QGroupBox("Conditions", parent);
    auto* cBox = new QVBoxLayout(conditions);
    m_conditions = Control(1441, new QTreeWidget(conditions));
    m_conditions->setRootIsDecorated(false);
    m_conditions->setHeaderLabels({"Queue Conditions"});
    // Keeps the whole header caption readable, with some pixels to spare.
    m_conditions->setMinimumWidth(m_conditions->header()->sectionSizeHint(0) + 24);
    cBox->addWidget(m_conditions);
    grid->addWidget(epd, 1, 0);
    grid->addWidget(size, 2, 0);
    // Spans three rows, beside the stack of selection, check boxes and size button in the first
    // column.
    grid->addWidget(thresholds, 0, 1, 3, 1);
    grid->addWidget(conditions, 0, 2, 3, 1);
}

void CQueueManagerPage::OnInitDialog() {
    // The base settles the port rules and the queue index first.
    CQueuePage::OnInitDialog();
    // One column across the list as it grows with the tab, never narrower than its cells.
    FitColumnsToCells(m_conditions, EqualShares(1));
}

void CQueueManagerPage::ReadValues() {
    node::CQueue* q = SelectedQueue();
    // Unapplied edits live in the page's copy: a refresh must not take them back.
    if (!q || IsDirty()) return;
    // The two switches use 1 for on; the page writes 2 for off.
    m_epd = q->GetInt(42005);
    m_efci = q->GetInt(42009);
    // Held unsigned so that bit 31, which makes the integer negative, can be tested like the
    // others.
    m_mask = static_cast<std::uint32_t>(q->GetInt(42019));
    // The thresholds are stored in tenths of a percent: 125 is shown as 12.5, and Apply multiplies
    // by 10 to get back to 125.
    m_efciThreshold = q->GetInt(42010) * 0.1;
    m_ppd = q->GetInt(42006) * 0.1;
    m_onset = q->GetInt(42007) * 0.1;
    m_abate = q->GetInt(42008) * 0.1;
}

void CQueueManagerPage::ShowValues() {
    if (IsDirty()) return;
    // Filling the edits causes change notifications. While the shown flag is off OnPageCommand
    // ignores those from the edits; otherwise a mere refresh would mark the page dirty and block
    // the next one.
    SetShown(false);
    m_epdBox->setChecked(m_epd == 1);
    m_efciBox->setChecked(m_efci == 1);
    ShowTextInEdit(m_efciEdit, Fixed(m_efciThreshold, 1));
    ShowTextInEdit(m_abateEdit, Fixed(m_abate, 1));
    ShowTextInEdit(m_onsetEdit, Fixed(m_onset, 1));
    ShowTextInEdit(m_ppdEdit, Fixed(m_ppd, 1));
    m_conditions->clear();
    // An empty mask gets a row of its own, so that the list doesn't look as if it hadn't been
    // filled.
    if (m_mask == 0) {
        m_conditions->addTopLevelItem(new QTreeWidgetItem(QStringList{"none"}));
    } else {
        for (int b = 0; b < 32; ++b) {
            // One row for each set bit, lowest first: mask 5 has bits 0 and 2, giving "Diagnostic
            // test failure" and "Loss of signal". A set bit without a text gets a blank row.
            if (!(m_mask & (1u << b))) continue;
            auto it = ConditionTexts().find(b);
            m_conditions->addTopLevelItem(new QTreeWidgetItem(QStringList{it == ConditionTexts().end() ? "" : it->second}));
        }
    }
    m_title->setTitle("Manager Data for " + QueueTitle());
    SetShown(true);
}

// The check boxes go into the members straight away, as codes 1 and 2. The edits only mark the
// page dirty; their text is parsed in Apply, so a half-typed number raises no message.
void CQueueManagerPage::OnPageCommand(int controlId, int code) {
    switch (controlId) {
        case 1358:
            m_epd = m_epdBox->isChecked() ? 1 : 2;
            MarkDirty();
            break;
        case 1359:
            m_efci = m_efciBox->isChecked() ? 1 : 2;
            MarkDirty();
            break;
        case 1364: case 1367: case 1368: case 1369:
            if (code == notify::EnChange && IsShown()) MarkDirty();
            break;
        case 1362:
            if (code == notify::BnClicked) {
                // The dialog works on the queue selected at this moment and sends the size itself,
                // apart from Apply and the dirty flag. The cast gives null if the object isn't a
                // queue manager, which the dialog accepts.
                CQueueSizeDlg dialog(QueueIndex(), dynamic_cast<node::CQueueManager*>(Object()), this);
                dialog.exec();
            }
            break;
        case kIdApplyChanges:
            if (code == notify::BnClicked) Apply();
            break;
        default: break;
    }
}

// Sends the page's values for the selected queue in one batch.
void CQueueManagerPage::Apply() {
    // Every entry must be a number before anything is sent.
    double efci = 0, ppd = 0, onset = 0, abate = 0;
    // Stops at the first bad entry, so the user sees one message at a time. The results are in
    // locals, leaving the members as they were.
    if (!TakeNumber(m_efciEdit, efci) || !TakeNumber(m_ppdEdit, ppd) || !TakeNumber(m_onsetEdit, onset) ||
        !TakeNumber(m_abateEdit, abate))
        return;
    m_efciThreshold = efci, m_ppd = ppd, m_onset = onset, m_abate = abate;
    node::CQueue* q = SelectedQueue();
    std::vector<node::SetItem> items;
    AddChange(q, 42005, m_epd, items);
    AddChange(q, 42009, m_efci, items);
    // Back to tenths: 12.5 becomes 125, and 12.34 is rounded to 123.
    AddChange(q, 42010, Scaled(efci, 10), items);
    AddChange(q, 42006, Scaled(ppd, 10), items);
    AddChange(q, 42007, Scaled(onset, 10), items);
    AddChange(q, 42008, Scaled(abate, 10), items);
    // Cleared before anything is sent, so that the next ReadValues and ShowValues aren't skipped
    // and can show what the node holds.
    SetDirty(false);
    m_apply->setEnabled(false);
    // With no items collected there is nothing to send, and the controls stay enabled.
    if (items.empty() || !q) return;
    DisableControls();
    q->QueueSetItems(std::move(items));
}

// --- CQueueCongestionPage ---------------------------------------------------

CQueueCongestionPage::CQueueCongestionPage(node::CQueueManager* manager, node::CPort* port)
    : CQueuePage(174, 3093, manager, port) {
    Measure({420, 240});
}

void CQueueCongestionPage::BuildForm(QGridLayout* grid) {
    QWidget* parent = m_title;
    auto* measurement = new QGroupBox("Congestion Measurement", parent);
    auto* mGrid = new QGridLayout(measurement);
    m_enableBox = Control(1360, new QCheckBox("Enable", measurement));
    mGrid->addWidget(m_enableBox, 0, 0, 1, 2);
    m_weightEdit = Control(1363, AddEdit(this, mGrid, 1, "Weight Factor:", measurement));
    mGrid->addWidget(new QLabel("(.001 - 1.000)", measurement), 2, 1);
    auto* levels = new QGroupBox("Levels and Reporting Periods", parent);
    auto* lGrid = new QGridLayout(levels);
    // The order matters: entry i belongs to control 1370 + i and to attribute 42011 + i.
    // ReadValues, Apply and the id range in OnPageCommand all rely on this.
    const std::array<std::pair<int, const char*>, 5> rows{{{1370, "Severe Lvl (%):"},
                                                           {1371, "Abate Lvl (%):"},
                                                           {1372, "Intermed Lvl (%):"},
                                                           {1373, "Active Rpt. (secs):"},
                                                           {1374, "Clear Rpt. (secs):"}}};
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_levelEdits[i] = Control(rows[i].first, AddEdit(this, lGrid, static_cast<int>(i), rows[i].second, levels));
    grid->addWidget(measurement, 1, 0);
    grid->addWidget(levels, 0, 1, 2, 1);
}

void CQueueCongestionPage::ReadValues() {
    node::CQueue* q = SelectedQueue();
    if (!q || IsDirty()) return;
    for (std::size_t i = 0; i < m_levels.size(); ++i) m_levels[i] = q->GetInt(42011 + static_cast<std::uint32_t>(i));
    // The weight is stored in thousandths: 250 is read as 0.25 and shown as "0.250".
    m_weight = q->GetInt(42016) * 0.001;
    m_enable = q->GetInt(42017);
}

void CQueueCongestionPage::ShowValues() {
    if (IsDirty()) return;
    // As on the manager tab, the edits are filled with the shown flag off so that this doesn't
    // count as typing.
    SetShown(false);
    m_enableBox->setChecked(m_enable == 1);
    for (std::size_t i = 0; i < m_levels.size(); ++i) ShowTextInEdit(m_levelEdits[i], QString::number(m_levels[i]));
    ShowTextInEdit(m_weightEdit, Fixed(m_weight, 3));
    m_title->setTitle("Congestion Data for " + QueueTitle());
    SetShown(true);
}

// The ids 1370 to 1374 are the five level and period edits, tested as one range. Only the check
// box writes its member here; the numbers wait for Apply.
void CQueueCongestionPage::OnPageCommand(int controlId, int code) {
    if (controlId == 1360) {
        m_enable = m_enableBox->isChecked() ? 1 : 2;
        MarkDirty();
    } else if (controlId == 1363 || (controlId >= 1370 && controlId <= 1374)) {
        if (code == notify::EnChange && IsShown()) MarkDirty();
    } else if (controlId == kIdApplyChanges && code == notify::BnClicked) {
        Apply();
    }
}

void CQueueCongestionPage::Apply() {
    std::array<double, 5> levels{};
    double weight = 0;
    // All six entries are parsed before any member changes, so one bad number leaves the page's
    // copy untouched and nothing is sent.
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!TakeNumber(m_levelEdits[i], levels[i])) return;
    if (!TakeNumber(m_weightEdit, weight)) return;
    node::CQueue* q = SelectedQueue();
    std::vector<node::SetItem> items;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The levels are whole numbers, but decimals are accepted and rounded: 12.6 is sent as 13.
        m_levels[i] = Scaled(levels[i], 1);
        AddChange(q, 42011 + static_cast<std::uint32_t>(i), m_levels[i], items);
    }
    m_weight = weight;
    // In thousandths again: 0.25 is sent as 250.
    AddChange(q, 42016, Scaled(weight, 1000), items);
    AddChange(q, 42017, m_enable, items);
    SetDirty(false);
    m_apply->setEnabled(false);
    if (items.empty() || !q) return;
    DisableControls();
    q->QueueSetItems(std::move(items));
}

// --- CQueueSizeDlg ----------------------------------------------------------

CQueueSizeDlg::CQueueSizeDlg(int queueIndex, node::CQueueManager* manager, QWidget* parent)
    : QDialog(parent), m_queue(manager ? manager->Queue(queueIndex) : nullptr) {
    setWindowTitle("Caution!");
    setMinimumSize(200, 90);
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("Changing the Queue Size may cause data to be lost.", this));
    auto* row = new QHBoxLayout();
    auto* label = new QLabel("Queue Size (in cells):", this);
    m_edit = new QLineEdit(this);
    SetControlId(m_edit, 1381);
    label->setBuddy(m_edit);
    row->addWidget(label);
    row->addWidget(m_edit);
    box->addLayout(row);
    auto* buttons = new QHBoxLayout();
    m_ok = new QPushButton("OK", this);
    SetControlId(m_ok, 1);
    auto* cancel = new QPushButton("Cancel", this);
    SetControlId(cancel, 2);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    box->addLayout(buttons);
    m_ok->setEnabled(false);
    m_ok->setDefault(true);
    // Set before the signal is connected, so the starting text doesn't count as a change and OK
    // stays disabled. Without a queue the field starts at 0.
    m_edit->setText(QString::number(m_queue ? m_queue->GetInt(42004) : 0));
    m_shown = true;
    // The first edit enables OK, and it stays enabled even if the old number is typed again.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (!m_shown) return;
        m_changed = true;
        m_ok->setEnabled(true);
    });
    connect(m_ok, &QPushButton::clicked, this, &CQueueSizeDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the size, then closes the dialog and sends. A bad entry shows the message and leaves the
// dialog open with the text in place.
void CQueueSizeDlg::OnOk() {
    const std::string s = m_edit->text().trimmed().toStdString();
    unsigned long size = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), size);
    // Only digits pass: a minus sign fails for an unsigned type, "12.5" stops at the point and
    // leaves a rest, and a number too large for the type sets ec. 65535 is the last size accepted.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || size > 65535) {
        Tell(kSizeRange);
        m_edit->setFocus();
        return;
    }
    // Only hides the dialog and ends its event loop; exec() returns to the page after this slot
    // has finished, so the members can still be used below.
    accept();
    std::vector<node::SetItem> items;
    CObjectPage::AddChange(m_queue, 42004, static_cast<std::int32_t>(size), items);
    if (!items.empty() && m_queue) m_queue->QueueSetItems(std::move(items));
    m_changed = false;
    m_ok->setEnabled(false);
}

// --- CProtectionGroupPage ---------------------------------------------------

namespace {

// One choice on the page. A radio's position gives its code, position 0 being code 1, and a null
// text means that the group has no radio for that code.
struct RadioGroup {
    std::uint32_t attribute;
    const char* title;
    std::array<std::pair<int, const char*>, 3> radios;
};

// Attribute, group and radios with codes 1, 2, 3.
const std::array<RadioGroup, 6> kGroupRadios{{
    {32004, "Switching Mode", {{{1108, "Uni-Directional"}, {1109, "Bi-Directional"}, {0, nullptr}}}},
    {32005, "Reversion Mode", {{{1110, "Non-Revertive"}, {1033, "Revertive"}, {0, nullptr}}}},
    {32007, "Force Switch", {{{1112, "None"}, {1054, "Working"}, {1055, "Protection"}}}},
    {32008, "Manual Switch", {{{1115, "None"}, {1056, "Working"}, {1057, "Protection"}}}},
    {32006, "Lockout", {{{1113, "None"}, {1106, "Lockout"}, {0, nullptr}}}},
    {32009, "Clear", {{{1111, "None"}, {1105, "Clear"}, {0, nullptr}}}},
}};

// The group's buttons on the page in code order; null where a code has none.
std::array<QAbstractButton*, 3> Buttons(const QWidget* page, const RadioGroup& group) {
    // Finds the buttons by control id at each call, so the page keeps no pointers to them. The
    // places stay aligned with the codes, with null in those a group doesn't use.
    std::array<QAbstractButton*, 3> buttons{};
    for (std::size_t k = 0; k < 3; ++k)
        if (group.radios[k].second) buttons[k] = qobject_cast<QAbstractButton*>(FindControl(page, group.radios[k].first));
    return buttons;
}

}  // namespace

CProtectionGroupPage::CProtectionGroupPage(node::CManagedObject* group) : CLaidOutPage(2022, group) {
    SetCaptionId(3086);
    Measure({420, 240});
}

void CProtectionGroupPage::BuildControls() {
    auto* grid = new QGridLayout(this);
    auto* indices = new QGroupBox("Indices", this);
    auto* iGrid = new QGridLayout(indices);
    const std::array<std::pair<int, const char*>, 3> edits{{{1107, "Unique ID"}, {1076, "Primary Trunk Slot"}, {1077, "Standby Trunk Slot"}}};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        auto* edit = Control(edits[i].first, AddEdit(this, iGrid, static_cast<int>(i), edits[i].second, indices));
        // The three indices are only displayed.
        edit->setReadOnly(true);
    }
    grid->addWidget(indices, 0, 0);
    for (std::size_t g = 0; g < kGroupRadios.size(); ++g) {
        const RadioGroup& rg = kGroupRadios[g];
        auto* box = new QGroupBox(rg.title, this);
        auto* layout = new QVBoxLayout(box);
        for (const auto& [id, text] : rg.radios) {
            if (!text) continue;
            auto* radio = Control(id, new QRadioButton(text, box));
            // The reversion mode is the node's to choose.
            if (rg.attribute == 32005) radio->setEnabled(false);
            layout->addWidget(radio);
        }
        // The indices group holds cell 0 of a grid three wide, so the groups start at cell 1.
        // Group 2 gets cell 3, which is row 1, column 0; group 5 gets cell 6, row 2, column 0.
        const int cell = static_cast<int>(g) + 1;
        grid->addWidget(box, cell / 3, cell % 3);
    }
}

// Entry i holds attribute 32001 + i, so an attribute is found at its number minus 32001. Without
// an object the old values stay.
void CProtectionGroupPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    for (std::size_t i = 0; i < m_values.size(); ++i) m_values[i] = o->GetInt(32001 + static_cast<std::uint32_t>(i));
}

void CProtectionGroupPage::ShowValues() {
    // Trunk slots arrive as interface indices; the STM node numbers its slots from 3 lower.
    const int offset = node::IsStmNode() ? 3 : 0;
    // The division below drops the last digit of an interface index: 153 gives slot 15, or 12 once
    // the offset of 3 is taken off.
    auto set = [this](int id, int value) {
        ShowTextInEdit(qobject_cast<QLineEdit*>(FindControl(this, id)), QString::number(value));
    };
    set(1107, m_values[0]);
    set(1076, m_values[1] / 10 - offset);
    set(1077, m_values[2] / 10 - offset);
    // kGroupRadios is in display order, not in attribute order, so the value is looked up by
    // attribute: 32007 is m_values[6].
    for (const RadioGroup& rg : kGroupRadios) CheckRadioInGroup(m_values[rg.attribute - 32001], Buttons(this, rg));
    SetShown(true);
}

// Finds the clicked radio in the table and hands its code to SendChoice along with the value last
// read. Clicking "Working" under Force Switch, id 1054, matches at k = 1 and so passes code 2 for
// attribute 32007.
void CProtectionGroupPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    for (const RadioGroup& rg : kGroupRadios) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Unused places carry id 0 and a null text; testing the text first keeps them from
            // matching a control.
            if (!rg.radios[k].second || rg.radios[k].first != controlId) continue;
            SendChoice(rg.attribute, static_cast<int>(k) + 1, m_values[rg.attribute - 32001], Buttons(this, rg));
            return;
        }
    }
}

}  // namespace k71q::pages
