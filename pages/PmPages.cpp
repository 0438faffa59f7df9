/*
 * Shows performance counters for one bin of an interval, with a common form in CPmPage and the row
 * lists in its subclasses. The radios change page members only; Refresh or a bin arrow writes the
 * interval code and bin into the PM object and reloads it. ReadValues then copies the counters
 * together with their rows, and ShowValues draws that copy once per fresh answer. The queue
 * congestion page replaces the copy and the drawing: for the current bin it collects samples in a
 * running list and asks for the next reading while it is active.
 */
#include "pages/PmPages.h"

#include <QtWidgets/QApplication>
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
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {
namespace {

// The template's size; the layout may ask for more at larger fonts.
constexpr QSize kTemplateSize{420, 240};
constexpr const char* kClearQuestion = "This will clear all PM values, continue?";
constexpr int kMaxRunningRows = 100;

// One handler shared by all PM pages, held in a function-local static; while it is empty the
// question goes to a message box.
CPmPage::AskHandler& Handler() {
    static CPmPage::AskHandler handler;
    return handler;
}

// An installed handler decides alone and no box opens. In the box, anything but OK, closing it
// included, counts as no.
bool AskClear(QWidget* parent) {
    if (Handler()) return Handler()(kClearQuestion);
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), kClearQuestion,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Printed as unsigned, so a counter of 0xFFFFFFFF reads 4294967295 and not -1.
QString Number(std::uint32_t value) { return QString::number(static_cast<qulonglong>(value)); }

// The whole trimmed text must be a number: " 7 " gives 7, while an empty text, "7a" or a number
// too large for int gives the fallback. "-3" is accepted as -3, so callers clamp the result.
int ParseBin(const QString& text, int fallback) {
    const std::string s = text.trimmed().toStdString();
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return fallback;
    return value;
}

node::CPort* OwnerPort(node::CPm* pm) { return pm ? pm->OwnerPort() : nullptr; }

// A missing PM object reads as an unconfigured card, so the row builders can compare card types
// without a null test.
int OwnerType(node::CPm* pm) { return pm ? pm->OwnerCardType() : node::kCardUnconfigured; }

}  // namespace

// --- CBinSpin ---------------------------------------------------------------

CBinSpin::CBinSpin(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // A held arrow keeps emitting clicked, so each repeat is a full step with its own signal.
        b->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was, for instance in the bin field.
        b->setFocusPolicy(Qt::NoFocus);
        box->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Leaves the buddy's text alone; a value outside the new range is corrected by the next step or by
// TakeBin. Low must not exceed high, as std::clamp requires.
void CBinSpin::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
}

// Moves the number in the buddy field, which is the spin's only store of the value. Unreadable
// text counts as the low end. With range 1 to 12, "40" and the up arrow give clamp(41) = 12.
void CBinSpin::Step(int delta) {
    if (!m_buddy) return;
    const int now = ParseBin(m_buddy->text(), m_low);
    const int next = std::clamp(now + delta, m_low, m_high);
    // At the end of the range nothing moves and no signal goes out, so pressing up at 12 does not
    // cause another reload.
    if (next == now && now >= m_low && now <= m_high) return;
    m_buddy->setText(QString::number(next));
    // Emitted after the text is set, because the page's handler reads the bin back from the field.
    emit stepped();
}

// --- CPmPage ----------------------------------------------------------------

void CPmPage::SetAskHandler(AskHandler handler) { Handler() = std::move(handler); }

// During this constructor virtual calls do not reach a subclass, so its Rows() cannot be counted
// yet and the form is measured with 0 rows. ReserveRoomForRows repeats the measurement with the
// real rows.
CPmPage::CPmPage(node::CPm* pm, unsigned captionId) : CObjectPage(2025, pm), m_pm(pm) {
    SetCaptionId(captionId);
    // The tab sizes itself before the page is created: lay the form out
    // once to learn what it needs at this font, so that nothing clips.
    MeasureWithRows(0);
}

CPmPage::~CPmPage() = default;

// Builds the form just to measure it. The second callback returns the height still lacking for the
// wanted rows: what they need minus what the list already has, or 0 when no rows are asked for.
// The qualified BuildControls call keeps the measured form the common one.
void CPmPage::MeasureWithRows(int rows) {
    const FormSize size = MeasureFormWithRows(
        this,
        [this] {
            CPmPage::BuildControls();
            // Only the queue congestion page ever shows its running list and queue choice.
            if (!m_pm || m_pm->GetKind() != node::kPmQueueCongestion) {
                // Hidden widgets take no room in a Qt layout, so the other pages are not measured
                // larger than they will appear.
                const std::initializer_list<QWidget*> queueOnly{m_running, m_priorityLabel, m_priority,
                                                                m_directionLabel, m_direction};
                for (QWidget* w : queueOnly) w->hide();
            }
        },
        [this, rows] { return rows > 0 ? ListHeightForRows(m_list, rows) - m_list->height() : 0; },
        kTemplateSize);
    SetFormSize(size);
    // The real controls are built again by Create.
    m_list = m_running = nullptr;
}

// Must run once Rows() resolves to the subclass, so not from the base constructor, and before
// Create, which builds the list with the width found here.
void CPmPage::ReserveRoomForRows() {
    // Every title and the widest value whole, beside the page's other controls:
    // the list asks for that width when it is built, and the page's template
    // size has every row in view.
    const QFontMetrics fm(font());
    int title = 0;
    const std::vector<Row> rows = Rows();
    for (const Row& row : rows) title = std::max(title, fm.horizontalAdvance(QString::fromUtf8(row.title)));
    // The widest number is the largest 32-bit value with its ten digits; a status row can also
    // show "Invalid", so the wider of the two counts.
    const int value = std::max(fm.horizontalAdvance(Number(0xFFFFFFFFu)), fm.horizontalAdvance("Invalid"));
    // Margins of one cell, both sides, plus 4 spare pixels. A focus margin of 2 gives 2 * 3 + 4 =
    // 10, and the sum below takes it twice, once per column.
    const int cell = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 4;
    const int chrome = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // Set before measuring, because SetColumns reads it while the form is built. A title of 200, a
    // value of 70, cells of 10 and chrome of 20 make 310 pixels.
    m_rowsListWidth = title + value + 2 * cell + chrome;
    MeasureWithRows(static_cast<int>(rows.size()));
}

// Runs for every measurement and again for the real page, so it should only create controls and
// set member pointers. Start values and visibility belong in OnInitDialog.
void CPmPage::BuildControls() {
    auto* grid = new QGridLayout(this);

    auto* interval = Control(pmid::IntervalGroup, new QGroupBox("Interval", this));
    auto* intervalBox = new QGridLayout(interval);
    m_fifteen = Control(pmid::FifteenMin, new QRadioButton("15 Min", interval));
    m_daily = Control(pmid::Daily, new QRadioButton("Daily", interval));
    // Qt does not let code uncheck the checked button of an auto-exclusive group, and here the
    // page sets both buttons itself. Without exclusion a click on the checked radio clears it, so
    // OnCommand sets the pair again after every click.
    m_fifteen->setAutoExclusive(false);
    m_daily->setAutoExclusive(false);
    intervalBox->addWidget(m_fifteen, 0, 0, 1, 3);
    intervalBox->addWidget(m_daily, 1, 0, 1, 3);
    auto* binLabel = new QLabel("Bin:", interval);
    m_binEdit = Control(pmid::Bin, new QLineEdit("1", interval));
    // Two digits are enough for the highest bin, 12.
    m_binEdit->setMaxLength(2);
    m_binEdit->setMinimumWidth(m_binEdit->fontMetrics().horizontalAdvance("000") + 12);
    m_spin = Control(pmid::BinSpin, new CBinSpin(interval));
    m_spin->SetBuddy(m_binEdit);
    binLabel->setBuddy(m_binEdit);
    intervalBox->addWidget(binLabel, 2, 0);
    intervalBox->addWidget(m_binEdit, 2, 1);
    intervalBox->addWidget(m_spin, 2, 2);
    // An arrow step is reported as a click of the spin, which OnCommand handles exactly like
    // Refresh.
    connect(m_spin, &CBinSpin::stepped, this, [this] { Notify(pmid::BinSpin, notify::BnClicked); });

    m_typeGroup = Control(pmid::TypeGroup, new QGroupBox("Type", this));
    auto* typeBox = new QVBoxLayout(m_typeGroup);
    m_near = Control(pmid::Near, new QRadioButton("Near", m_typeGroup));
    m_farRadio = Control(pmid::Far, new QRadioButton("Far", m_typeGroup));
    m_near->setAutoExclusive(false);
    m_farRadio->setAutoExclusive(false);
    typeBox->addWidget(m_near);
    typeBox->addWidget(m_farRadio);

    auto* queueForm = new QGridLayout();
    m_priorityLabel = Control(pmid::PriorityLabel, new QLabel("Priority:", this));
    m_priority = Control(pmid::Priority, new QComboBox(this));
    m_priority->addItems({"Low", "Medium", "High"});
    m_directionLabel = Control(pmid::DirectionLabel, new QLabel("Direction:", this));
    m_direction = Control(pmid::Direction, new QComboBox(this));
    m_direction->addItems({"Ingress", "Egress"});
    queueForm->addWidget(m_priorityLabel, 0, 0);
    queueForm->addWidget(m_priority, 0, 1);
    queueForm->addWidget(m_directionLabel, 1, 0);
    queueForm->addWidget(m_direction, 1, 1);

    auto* buttons = new QHBoxLayout();
    m_refresh = Control(pmid::Refresh, new QPushButton("Refresh", this));
    m_clear = Control(pmid::Clear, new QPushButton("Clear", this));
    m_graph = Control(pmid::Graph, new QPushButton("Graph", this));
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_graph);

    auto* left = new QVBoxLayout();
    left->addWidget(interval);
    left->addWidget(m_typeGroup);
    left->addLayout(queueForm);
    left->addStretch(1);
    left->addLayout(buttons);

    m_dataGroup = Control(pmid::DataGroup, new QGroupBox("Data", this));
    auto* dataBox = new QVBoxLayout(m_dataGroup);
    m_list = Control(pmid::List, new QTreeWidget(m_dataGroup));
    m_running = Control(pmid::RunningList, new QTreeWidget(m_dataGroup));
    for (QTreeWidget* list : {m_list, m_running}) {
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->header()->setStretchLastSection(false);
        dataBox->addWidget(list);
    }
    // Column headers must fit: the Title/Value pair and the six running columns.
    SetColumns(m_list, {"Title", "Value"}, 3);
    SetColumns(m_running, {"Current", "Max", "Min", "Count", "Dropped", "Status"}, 6);

    grid->addLayout(left, 0, 0);
    grid->addWidget(m_dataGroup, 0, 1);
    grid->setColumnStretch(1, 1);
}

// Divides the list's width into `parts`: every column but the first gets one part and the first
// gets the rest, rounding included. Two columns in 3 parts over 301 pixels become 201 and 100; six
// columns in 6 parts over 605 become 105 and five times 100.
void CPmPage::SetColumns(QTreeWidget* list, const QStringList& titles, int parts) {
    const int columns = static_cast<int>(titles.size());
    parts = std::max(parts, columns);  // the first column's share is never negative
    list->setColumnCount(columns);
    list->setHeaderLabels(titles);
    QHeaderView* header = list->header();
    auto share = [columns, parts](int width, int c) {
        return c == 0 ? width - (columns - 1) * (width / parts) : width / parts;
    };
    auto holds = [&](int width) {
        for (int c = 0; c < columns; ++c)
            if (share(width, c) < header->sectionSizeHint(c)) return false;
        return true;
    };
    // The narrowest width whose shares hold every caption is the list's
    // minimum, so the form is measured wide enough for the shares it gets.
    int fits = 0;
    // The captions' sum is a lower bound, since the shares add up to the width. Hints of 30 and 40
    // in 3 parts start at 70, where the second share is only 23, and the loop stops at 120 with
    // shares of 80 and 40. It ends because all shares grow with the width.
    for (int c = 0; c < columns; ++c) fits += header->sectionSizeHint(c);
    while (!holds(fits)) ++fits;
    // The frame and a vertical scroll bar are added on top, so the captions still fit when the bar
    // appears.
    const int captions = fits + 4 + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    // The room for titles and values applies to the Title/Value list alone; the running list needs
    // just its captions.
    list->setMinimumWidth(list == m_list ? std::max(captions, m_rowsListWidth) : captions);
    // The function captures copies, so it remains usable after this call has returned and its
    // locals are gone.
    FitColumnsToCells(list, [columns, share](int width) {
        std::vector<int> shares;
        for (int c = 0; c < columns; ++c) shares.push_back(share(width, c));
        return shares;
    });
}

// Puts the form in its common start state: near end, 15 minutes, bins 1 to 12, optional controls
// hidden. OnInitPage comes after that so that a subclass can show or lock what it needs without
// being overruled.
void CPmPage::OnInitDialog() {
    // The PM pages keep their controls live: no DisableControls here.
    m_spin->SetRange(1, 12);
    SetRadioCheck(0, 0, m_near);
    SetRadioCheck(0, 1, m_farRadio);
    SetRadioCheck(0, 0, m_fifteen);
    SetRadioCheck(0, 1, m_daily);
    m_typeGroup->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_priorityLabel), static_cast<QWidget*>(m_priority),
                       static_cast<QWidget*>(m_directionLabel), static_cast<QWidget*>(m_direction)})
        w->hide();
    m_running->hide();
    // Graph stays grey until ShowValues finds loaded data with the 15-minute interval chosen.
    m_graph->setEnabled(false);
    DisableLists();
    // The layout is activated after the hiding, so the columns are set for the size the list
    // really gets.
    layout()->activate();
    SetColumns(m_list, {"Title", "Value"}, 3);
    OnInitPage();
    ShowValues();
}

void CPmPage::DisableLists() { m_list->setEnabled(false); }

void CPmPage::EnableLists() { m_list->setEnabled(true); }

// To be called after OnInitDialog has hidden the group, for example from OnInitPage; an earlier
// call would be undone.
void CPmPage::ShowTypeGroup() { m_typeGroup->show(); }

// Daily takes precedence over the bin; otherwise bin 1 is the current interval and a higher bin an
// earlier one. Bin 4 at the far end gives kPmNearEarlier + kPmFarCurrent, which holds only while
// each far code lies that same distance above its near one.
int CPmPage::IntervalCode() const {
    int code = IsDaily() ? node::kPmNearDay : (m_bin == 1 ? node::kPmNearCurrent : node::kPmNearEarlier);
    if (m_far) code += node::kPmFarCurrent;
    return code;
}

void CPmPage::ReadValues() {
    // While the page is dirty the copied values stay as they are.
    if (m_pm && !IsDirty()) ReadPmValues();
}

void CPmPage::ReadPmValues() {
    m_values.clear();
    // The row is stored with its value because Rows() can change with the interval choice. A click
    // on Daily after this read therefore cannot put new titles beside old numbers.
    for (const Row& row : Rows()) m_values.emplace_back(row, m_pm->GetCounter(row.attribute));
}

void CPmPage::ShowPmValues() {
    int index = 0;
    for (const auto& [row, value] : m_values) {
        if (row.format == RowFormat::Elapsed)
            AddTextRow(row.title, QString::fromStdString(FormatElapsed(value)), index);
        else
            AddRow(row.title, value, index, row.format == RowFormat::Status);
        ++index;
    }
}

QString CPmPage::Title() const { return QString("PM Data") + (m_far ? " for Far End " : " for Near End "); }

void CPmPage::ShowValues() {
    // Once fresh data has been drawn, further calls stop here until a refresh or a tab change
    // resets the shown flag.
    if (!m_pm || IsShown() || !IsActive() || !IsCreated()) return;
    // Remembered before drawing, because the queue page's ShowPmValues clears the flag itself.
    const bool fresh = m_pm->HasNewData();
    // Must precede ShowPmValues: the queue page may set the flag back to false there to let its
    // next sample through. Without fresh data the old copy is drawn and the page stays open for
    // the answer.
    if (fresh) SetShown(true);
    if (m_pm->IsLoaded()) {
        if (m_fifteen->isChecked()) m_graph->setEnabled(true);
        EnableLists();
    }
    // Clearing the list resets its scroll position, so both offsets are saved here and put back
    // once the rows exist again.
    const int scrollX = m_list->horizontalScrollBar()->value();
    const int scrollY = m_list->verticalScrollBar()->value();
    m_list->clear();
    ShowPmValues();
    if (fresh) m_pm->ClearNewData();
    m_dataGroup->setTitle(Title());
    m_list->horizontalScrollBar()->setValue(scrollX);
    m_list->verticalScrollBar()->setValue(scrollY);
}

void CPmPage::SetActive(bool active) {
    // Lets the next ShowValues draw again even if this data was already on screen.
    SetShown(false);
    CObjectPage::SetActive(active);
    if (m_pm) m_pm->LoadOnce();
}

void CPmPage::AddRow(const QString& title, std::uint32_t value, int row, bool status) {
    AddTextRow(title, status ? QString(value == 1 ? "Valid" : "Invalid") : Number(value), row);
}

void CPmPage::AddTextRow(const QString& title, const QString& text, int row) {
    InsertNameValueRow(m_list, title, text, row);
}

// Unreadable text keeps the last bin, and the result is clamped and written back so the field
// shows what is requested. With the daily range of 1 to 2, typing 7 gives 2; an empty field after
// bin 9 also gives 2.
void CPmPage::TakeBin() {
    const int bin = ParseBin(m_binEdit->text(), m_bin);
    m_bin = std::clamp(bin, m_spin->Low(), m_spin->High());
    m_binEdit->setText(QString::number(m_bin));
}

void CPmPage::OnRefreshCommand() {
    // Comes first, since IntervalCode below depends on the bin: taken later, a change from bin 1
    // to 5 would still send the current-interval code.
    TakeBin();
    m_graph->setEnabled(false);
    // The lists stay grey until ShowValues finds the PM object loaded.
    DisableLists();
    if (!m_pm) return;
    // Code and number are both stored before Reload, so the request is made for the new choice.
    m_pm->SetIntervalCode(IntervalCode());
    m_pm->SetIntervalNumber(m_bin);
    m_pm->Reload();
    // Clears the way for the answer, which ShowValues would otherwise skip as already shown.
    SetShown(false);
}

void CPmPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    switch (controlId) {
        case pmid::Refresh:
        case pmid::BinSpin:
            OnRefreshCommand();
            break;
        case pmid::Near:
        case pmid::Far:
            // Only remembered here; the PM object learns of the other end at the next Refresh or
            // arrow step.
            m_far = controlId == pmid::Far ? 1 : 0;
            SetRadioCheck(m_far, 0, m_near);
            SetRadioCheck(m_far, 1, m_farRadio);
            break;
        case pmid::Daily:
            m_interval = 1;
            // The text returns to 1 because a 15-minute bin such as 9 has no place in the daily
            // range. The bin member follows later, when TakeBin reads the field.
            m_binEdit->setText("1");
            m_spin->SetRange(1, 2);
            SetRadioCheck(1, 0, m_fifteen);
            SetRadioCheck(1, 1, m_daily);
            m_graph->setEnabled(false);
            break;
        case pmid::FifteenMin:
            m_interval = 0;
            m_binEdit->setText("1");
            m_spin->SetRange(1, 12);
            SetRadioCheck(0, 0, m_fifteen);
            SetRadioCheck(0, 1, m_daily);
            // Graphs belong to the 15-minute interval, so coming back to it enables the button at
            // once if data is loaded.
            m_graph->setEnabled(m_pm && m_pm->IsLoaded());
            break;
        case pmid::Graph:
            if (m_pm && GetPageHooks().pmGraph) GetPageHooks().pmGraph(m_pm, m_far, this);
            break;
        // The argument of ResetCounters is true for the near end, where m_far is 0.
        case pmid::Clear:
            // The end that the page shows: the bin number says nothing about it.
            if (m_pm && AskClear(this)) m_pm->ResetCounters(m_far == 0);
            break;
        default:
            break;
    }
}

// --- the subclasses' rows ---------------------------------------------------

std::vector<CPmPage::Row> CAtmPmPage::Rows() {
    const bool day = IsDaily();
    // The quarter-hour counter has the odd id and the daily one the id after it: 28003 becomes
    // 28004.
    auto id = [day](std::uint32_t odd) { return day ? odd + 1 : odd; };
    std::vector<Row> rows;
    const int type = OwnerType(m_pm);
    node::CPort* port = OwnerPort(m_pm);
    if (type == node::kCardIdsl) {
        rows = {{"PDUs Received", id(28003)}, {"PDUs Transmitted", id(28005)}, {"PDU Errors", id(28007)}};
    } else {
        rows = {{"Cells Received", id(28003)}, {"Cells Transmitted", id(28005)}, {"HEC Errors", id(28007)}};
        // The OCD row is left out for line ports and T1/E1 ports. Without a port neither test
        // applies and the row is kept.
        const bool linePort = port && port->GetKind() == node::kPortKindLine;
        if (!linePort && !(port && node::IsT1E1Port(*port))) rows.push_back({"OCD Errors", id(28009)});
    }
    rows.push_back({"Status", id(28011), RowFormat::Status});
    return rows;
}

std::vector<CPmPage::Row> CCapPmPage::Rows() {
    // Daily counters lie one id above the quarter-hour ones, so 26013 becomes 26014.
    const std::uint32_t day = IsDaily() ? 1 : 0;
    return {{"Near End Code Violation", 26003 + day},
            {"FEBE", 26005 + day},
            {"BERT Errors", 26007 + day},
            {"Error-Rate Triggered Retrains", 26009 + day},
            {"LOF Triggered Retrains", 26011 + day},
            {"Status", 26013 + day, RowFormat::Status}};
}

std::vector<CPmPage::Row> CDs3PmPage::Rows() {
    // These ids stay the same for both intervals, unlike the ATM and CAP rows; the choice reaches
    // the PM object through its interval code alone.
    std::vector<Row> rows = {
        {"Code Violation-Path(CVCP-P)", 24001},
        {"Errored Second-Path(ESCP-P)", 24007},
        {"Severely Errored Sec-Path(SESCP-P)", 24010},
        {"SEF/AIS Second-Path(SAS-P)", 24004},
        {"Unavailable Seconds-Path(UASCP-P)", 24013},
        {"Code Violation PLCP-Path(CVPLCP-P)", 24028},
        {"Errored Second PLCP-Path(ESPLCP-P)", 24022},
        {"Severely Errored Second PLCP-Path(SESPLCP-P)", 24031},
        {"Severely Errored Framing Sec PLCP-Path(SEFSPLCP-P)", 24019},
        {"Unavailable Second PLCP-Path(UASPLCP-P)", 24025},
    };
    // The ES-L row appears in both branches so that on E3 cards it keeps its place between CV-L
    // and SES-L.
    if (node::IsE3CardType(OwnerType(m_pm))) {
        rows.push_back({"Code Violation(CV-L)", 24040});
        rows.push_back({"Errored Second-Line(ES-L)", 24016});
        rows.push_back({"Severely Errored Second (SES-L)", 24043});
        rows.push_back({"Unavailable Second (UAS-L)", 24046});
    } else {
        rows.push_back({"Errored Second-Line(ES-L)", 24016});
    }
    rows.push_back({"Status", 24037, RowFormat::Status});
    return rows;
}

std::vector<CPmPage::Row> COc3PmPage::Rows() {
    std::vector<Row> rows = {{"CV-P/HP", 25014}, {"ES-P/HP", 25012}, {"FC-P/HP", 25016}, {"SES-P/HP", 25013},
                             {"UAS-P/HP", 25015}, {"CV-L/MS", 25008}, {"ES-L/MS", 25006}, {"FC-L/MS", 25010},
                             {"SES-L/MS", 25007}, {"UAS-L/MS", 25009}};
    // Uses the code stored in the PM object and not the page's radio, so the rows match the
    // counters requested even if the user has since clicked the other end. The near end has 13
    // rows, the far end 11.
    if (m_pm && !node::IsFarEndCode(m_pm->GetIntervalCode())) {
        rows.push_back({"PSC-L/MS", 25011});
        rows.push_back({"SEFS-S/RS", 25004});
    }
    rows.push_back({"Status", 25017, RowFormat::Status});
    return rows;
}

std::vector<CPmPage::Row> CLinePmPage::Rows() {
    using namespace node;
    const int type = OwnerType(m_pm);
    CPort* port = OwnerPort(m_pm);
    const bool ds1e1 = port && (IsDs1Port(*port) || IsE1Port(*port));
    const bool cap4Dmt = type == kCardCap4 || type == kCardDmt4 || type == kCardDmt4f;
    // Taken from the PM object's code, as a radio click changes nothing there before the next
    // refresh.
    const bool far = m_pm && IsFarEndCode(m_pm->GetIntervalCode());
    std::vector<Row> rows;
    if (far) {
        rows = {{"Errored Seconds", 27076}, {"Code Violations", 27079}};
        if (cap4Dmt) rows.push_back({"Error Rate Retrains", 27085});
    } else {
        // Rows depend on card and port. The near end of a Cap4 card whose port is neither DS1 nor
        // E1 gets seven counters here and, with the three times and the status, 11 rows; its far
        // end gets 7.
        rows.push_back({"LOF Seconds", 27001});
        if (type != kCardIdsl) rows.push_back({"LOS Seconds", 27004});
        if (cap4Dmt) rows.push_back({"LPR Seconds", 27007});
        if (type == kCardDmt4 || type == kCardDmt4f || ds1e1) rows.push_back({"LCD Seconds", 27040});
        if (cap4Dmt || type == kCardSdsl) rows.push_back({"LOF Retrains", 27070});
        if (cap4Dmt) rows.push_back({"Error Rate Retrains", 27073});
        if (ds1e1) {
            const Row lineRows[] = {{"CV-L", 27043}, {"ES-L", 27046}, {"SES-L", 27049}, {"UAS-L", 27052},
                                    {"CV-P", 27055}, {"ES-P", 27058}, {"SES-P", 27061}, {"SAS-P", 27064},
                                    {"UAS-P", 27067}};
            rows.insert(rows.end(), std::begin(lineRows), std::end(lineRows));
        }
        rows.push_back({"Errored Seconds", 27010});
        rows.push_back({"Code Violations", 27016});
    }
    rows.push_back({"Elapsed Time (Curr. 15min)", 15611, RowFormat::Elapsed});
    rows.push_back({"Elapsed Time (Curr. 24hrs)", 15612, RowFormat::Elapsed});
    rows.push_back({"Elapsed Time (Prev. Day)", 15613, RowFormat::Elapsed});
    // The u suffixes matter: an int chosen at run time would be a narrowing conversion inside the
    // braces, which C++ rejects.
    rows.push_back({"Status", far ? 27082u : 27037u, RowFormat::Status});
    return rows;
}

// --- CQueueCongestionPmPage -------------------------------------------------

node::CQueueCongestionPm* CQueueCongestionPmPage::Queue() const {
    return dynamic_cast<node::CQueueCongestionPm*>(m_pm);
}

// The same three values that ShowPmValues writes for an earlier bin; reading and drawing on this
// page do not go through this list.
std::vector<CPmPage::Row> CQueueCongestionPmPage::Rows() {
    return {{"Max", 44008}, {"Min", 44009}, {"Status", 44010, RowFormat::Status}};
}

void CQueueCongestionPmPage::DisableLists() {
    CPmPage::DisableLists();
    m_running->setEnabled(false);
}

void CQueueCongestionPmPage::EnableLists() {
    CPmPage::EnableLists();
    m_running->setEnabled(true);
}

int CQueueCongestionPmPage::RunningRows() const { return m_running ? m_running->topLevelItemCount() : 0; }

void CQueueCongestionPmPage::OnInitPage() {
    using namespace node;
    // Reverses part of OnInitDialog's start state: the running list replaces the Title/Value list
    // and the queue choice appears. The interval radios are locked, so the page never switches to
    // daily bins.
    SetColumns(m_running, {"Current", "Max", "Min", "Count", "Dropped", "Status"}, 6);
    m_running->show();
    m_list->hide();
    m_fifteen->setEnabled(false);
    m_daily->setEnabled(false);
    for (QWidget* widget : {static_cast<QWidget*>(m_priorityLabel), static_cast<QWidget*>(m_priority),
                            static_cast<QWidget*>(m_directionLabel), static_cast<QWidget*>(m_direction)})
        widget->show();
    constexpr int kIngress = 0, kEgress = 1;
    m_priority->setCurrentIndex(0);
    m_direction->setCurrentIndex(kEgress);
    CPort* port = OwnerPort(m_pm);
    // Without a port the kind is -1, leaving just the card type to decide below.
    const int kind = port ? port->GetKind() : -1;
    const int type = OwnerType(m_pm);
    if (kind == kPortKindLine) {
        m_direction->setEnabled(false);
        CShelf* shelf = port->Card() ? port->Card()->Shelf() : nullptr;
        if (shelf) {
            constexpr int kLsmPositionLcs = 24, kLsmPositionElcs = 18;
            const int shelfType = shelf->GetType();
            // The slot inspected depends on the shelf type; other shelves give -1 and are not
            // searched. An LSM card found there locks the priority at Low, the entry selected
            // above.
            const int position = shelfType == kUnitLcs ? kLsmPositionLcs
                                 : shelfType == kUnitElcs ? kLsmPositionElcs
                                                          : -1;
            CCard* lsm = position >= 0 ? shelf->GetCard(position) : nullptr;
            if (lsm && lsm->GetType() == kCardLsm) m_priority->setEnabled(false);
        }
    } else if (kind == kPortKindLsm || type == kCardLsmt1 || type == kCardLsme1) {
        m_direction->setCurrentIndex(kIngress);
        m_direction->setEnabled(false);
    } else if (kind == kPortKindMla && type == kCardMla) {
        m_priority->setEnabled(false);
        m_direction->setCurrentIndex(kIngress);
        m_direction->setEnabled(false);
    }
    // Done after the port rules have settled the direction, so the first reading is for the queue
    // on display. Queue 1 is Low; direction 2 is ingress and 1 egress.
    if (auto* queue = Queue()) queue->SetQueue(1, m_direction->currentIndex() == kIngress ? 2 : 1);
    m_clear->setEnabled(false);
}

void CQueueCongestionPmPage::OnCommand(int controlId, int code) {
    // Handled before the base class, which drops every code other than a click.
    if ((controlId == pmid::Priority || controlId == pmid::Direction) && code == notify::CbnSelChange) {
        OnQueueChanged();
        return;
    }
    CPmPage::OnCommand(controlId, code);
}

void CQueueCongestionPmPage::OnQueueChanged() {
    auto* queue = Queue();
    if (!queue) return;
    // Combo positions become the PM object's numbers: Medium with Ingress, positions 1 and 0,
    // gives SetQueue(2, 2). It precedes the requests below so that they concern the new queue.
    queue->SetQueue(m_priority->currentIndex() + 1, m_direction->currentIndex() == 0 ? 2 : 1);
    m_list->clear();
    // The collected samples belong to the queue just left and must not mix with the new one's.
    m_running->clear();
    m_clear->setFocus();
    m_clear->setEnabled(false);
    queue->RequestRead();
    OnRefreshCommand();
}

void CQueueCongestionPmPage::SetActive(bool active) {
    // The history starts anew on every tab change. The list is null before Create, hence the test.
    if (m_running) m_running->clear();
    CPmPage::SetActive(active);
}

void CQueueCongestionPmPage::ReadPmValues() {
    auto* queue = Queue();
    if (!queue) return;
    // Clear needs the port's queues; without them it stays grey.
    m_clear->setEnabled(queue->CanClear());
    if (queue->GetIntervalCode() == node::kPmNearCurrent) {
        m_sample = {queue->GetCounter(44001), queue->GetCounter(44002), queue->GetCounter(44003),
                    queue->GetCounter(44004), queue->GetCounter(44005), queue->GetCounter(44006)};
    } else {
        // An earlier bin has just maximum, minimum and status; the reset keeps current, count and
        // dropped from carrying over from a live sample.
        m_sample = {};
        m_sample.max = queue->GetCounter(44008);
        m_sample.min = queue->GetCounter(44009);
        m_sample.status = queue->GetCounter(44010);
    }
}

void CQueueCongestionPmPage::ShowPmValues() {
    auto* queue = Queue();
    if (!queue) return;
    m_fifteen->setText("5 Min");
    SetShown(true);
    // Both must agree: the PM object holds an earlier interval and the page's bin is not 1.
    // Otherwise the running list is shown.
    if (queue->GetIntervalCode() != node::kPmNearCurrent && m_bin != 1) {
        AddRow("Max", m_sample.max, 0, false);
        AddRow("Min", m_sample.min, 1, false);
        AddRow("Status", m_sample.status, 2, true);
        m_running->hide();
        m_list->show();
        return;
    }
    if (queue->HasNewData()) {
        queue->ClearNewData();
        // An unchanged count means the same sample was read again, so it adds no second row.
        if (m_sample.count != m_lastCount) {
            m_lastCount = m_sample.count;
            // Tested before the insertion, so the list settles at 101 rows. The bottom row is the
            // oldest, and takeTopLevelItem hands over its ownership, hence the delete.
            if (m_running->topLevelItemCount() > kMaxRunningRows)
                delete m_running->takeTopLevelItem(m_running->topLevelItemCount() - 1);
            auto* item = new QTreeWidgetItem();
            const std::uint32_t values[] = {m_sample.current, m_sample.max, m_sample.min, m_sample.count,
                                            m_sample.dropped};
            for (int c = 0; c < 5; ++c) item->setText(c, Number(values[c]));
            item->setText(5, m_sample.status == 1 ? "Valid" : "Invalid");
            m_running->insertTopLevelItem(0, item);
        }
    }
    m_list->hide();
    m_running->show();
    // Keeps the live display going: each pass requests the next reading and reopens the page for
    // its answer, which leads back here. Leaving the tab or choosing another bin ends the cycle.
    if (IsActive() && m_bin == 1) {
        queue->RequestRead();
        SetShown(false);
    }
}

// Names the queue instead of the end, from the combos' present texts: the start state of an
// unrestricted port gives "PM Data for Egress, Low Priority Queue".
QString CQueueCongestionPmPage::Title() const {
    return "PM Data for " + m_direction->currentText() + ", " + m_priority->currentText() + " Priority Queue";
}

}  // namespace k71q::pages
