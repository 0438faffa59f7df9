/*
 * Shows a modal graph of one PM history: the plot, numeric readouts beside it, and check boxes
 * that choose the series. RunPmGraph creates the history and the dialog; the dialog registers its
 * window, starts the load and then learns of each finished record through a posted WM_COMMAND that
 * event() passes to OnCommand. Once all records have ended, m_ready lets Repaint copy the counters
 * into m_values and m_status, from which both the readouts and the view's curves are produced. The
 * view and its layout take the plot rectangle from the same PmGraphPlotArea call, so controls and
 * drawing agree on where it lies.
 */
#include "shell/PmGraphDlg.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QPen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <vector>

#include "node/NodeHelpers.h"
#include "node/Port.h"
#include "pages/ObjectPage.h"

namespace k71q::shell {
namespace {

const QSize kTemplateSize(640, 420);

// Red sits in the lowest byte, so 0x00FF8040 becomes red 64, green 128, blue 255.
QColor ToQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A series' legend dot, as its check box's icon: so it stands beside the box,
// level with it, at every font.
QIcon LegendDot(const QColor& colour, int diameter) {
    QPixmap dot(diameter, diameter);
    // A new pixmap's pixels are undefined, so the corners outside the circle must be cleared
    // before drawing.
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    return QIcon(dot);
}

// Collects what PmGraphSeries needs to know about the owner. A null owner yields just the node
// type, and an owner that is not a port adds its kind and leaves the port fields at their
// defaults.
node::PmOwnerFacts FactsOf(node::CManagedObject* owner) {
    node::PmOwnerFacts facts;
    facts.stmNode = node::IsStmNode();
    if (!owner) return facts;
    facts.portKind = owner->GetKind();
    if (auto* port = dynamic_cast<node::CPort*>(owner)) {
        facts.cardType = port->GetCardType();
        facts.t1e1Port = node::IsT1E1Port(*port);
        facts.imuxPort = node::IsImuxPort(*port);
        facts.ds1OrE1Port = node::IsDs1Port(*port) || node::IsE1Port(*port);
    }
    return facts;
}

// Places the panels of controls around the plot rectangle that the drawing
// computes from the client area, so they never cover the grid or the
// legend; the window grows until each panel gets its full size.
class CPmGraphLayout final : public QLayout {
public:
    CPmGraphLayout(QWidget* view, QWidget* left, QWidget* right, QWidget* under) : QLayout(view) {
        setContentsMargins(0, 0, 0, 0);
        // The order must match kLeft, kRight and kUnder, because the panels are later found by
        // index. addWidget ends in addItem below, which appends to m_items.
        for (QWidget* w : {left, right, under}) addWidget(w);
    }
    // A QLayout owns its items, so they are deleted here; the panel widgets themselves belong to
    // their parent widget.
    ~CPmGraphLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.push_back(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
    }
    // The caller becomes the owner of the returned item. Later items move down one index, which is
    // why the destructor can keep taking index 0 until null comes back.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = m_items[static_cast<std::size_t>(index)];
        m_items.erase(m_items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize sizeHint() const override { return Needed(); }
    QSize minimumSize() const override { return Needed(); }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // The panel indexes are valid just while all three items are present; after a takeAt
        // nothing is placed.
        if (m_items.size() != kPanels) return;
        const Rooms r = RoomsFor(rect.width(), rect.height());
        const int x = rect.x(), y = rect.y();
        m_items[kLeft]->setGeometry(QRect(x, y, r.left, rect.height()));
        m_items[kRight]->setGeometry(QRect(x + rect.width() - r.right, y, r.right, rect.height()));
        // The last vertical grid line is drawn at plot.left + plot.width itself, so the plot
        // covers plot.width + 1 pixels and the panel under it is given the same span.
        m_items[kUnder]->setGeometry(QRect(x + r.plot.left, y + rect.height() - r.under, r.plot.width + 1, r.under));
    }

private:
    enum : std::size_t { kLeft, kRight, kUnder, kPanels };
    // Between panel and plot.
    static constexpr int kGap = 6;

    struct Rooms {
        node::PmRect plot;
        int left = 0, right = 0, under = 0;
    };
    // Works out the free strips around the plot for a given client size. With plot.left at 100,
    // the left panel gets 94 pixels and 6 remain as the gap; a strip narrower than the gap gives
    // 0, not a negative width.
    static Rooms RoomsFor(int width, int height) {
        Rooms r;
        r.plot = node::PmGraphPlotArea({0, 0, width, height}).plot;
        r.left = std::max(0, r.plot.left - kGap);
        r.right = std::max(0, width - (r.plot.left + r.plot.width) - kGap);
        r.under = std::max(0, height - (r.plot.top + r.plot.height) - kGap);
        return r;
    }
    QSize Wanted(std::size_t panel) const {
        QLayoutItem* item = m_items[panel];
        // A hidden panel asks for no room. Otherwise the larger of hint and minimum counts in each
        // direction, so a fixed minimum above the hint is still honoured.
        return item->isEmpty() ? QSize(0, 0) : item->sizeHint().expandedTo(item->minimumSize());
    }
    // The least client size whose margins hold every panel at its size hint.
    QSize Needed() const {
        if (m_items.size() != kPanels) return {};
        const QSize left = Wanted(kLeft), right = Wanted(kRight), under = Wanted(kUnder);
        // The margins beside the plot are about a quarter of the width each;
        // the room under it about a third of the height.
        int width = std::max(0, 4 * std::max(left.width(), right.width()) - 64);
        // The starting width is an estimate from below; the exact one is found by asking RoomsFor
        // again, one pixel wider each time, until both side panels and the panel under the plot
        // fit. Height 0 is passed because just the horizontal results are read here.
        for (;; ++width) {
            const Rooms r = RoomsFor(width, 0);
            if (r.left >= left.width() && r.right >= right.width() && r.plot.width + 1 >= under.width()) break;
        }
        // The side panels span the full height, so their hints are a direct lower bound, while the
        // panel under the plot gets a share of the height and needs the search on the next line.
        // The width found above is already final at this point.
        int height = std::max({left.height(), right.height(), 3 * under.height() - 64, 0});
        while (RoomsFor(width, height).under < under.height()) ++height;
        return {width, height};
    }

    std::vector<QLayoutItem*> m_items;
};

}  // namespace

// --- the drawing -----------------------------------------------------------

CPmGraphView::CPmGraphView(CPmGraphDlg* dialog) : QWidget(dialog), m_dialog(dialog) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CPmGraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Grid (the legend's dots stand beside the series' check boxes).
    const node::PmPlotArea area = node::PmGraphPlotArea({0, 0, width(), height()});
    // Eleven vertical and ten horizontal lines follow. Positions are multiples of the integer
    // steps, so with plot.left 100 and stepX 40 the vertical lines run from x = 100 to x = 500.
    const auto& plot = area.plot;
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    for (int k = 0; k <= 10; ++k) {
        const int x = plot.left + k * area.stepX;
        p.drawLine(x, plot.top, x, plot.top + plot.height);
    }
    for (int k = 0; k <= 9; ++k) {
        const int y = plot.top + k * area.stepY;
        p.drawLine(plot.left, y, plot.left + plot.width, y);
    }
    // Curves, once every record has been read.
    if (!m_dialog->RecordsLoaded()) return;
    // Read at paint time, so toggling the check box needs no new read of the records, just a
    // repaint.
    const bool invalid = m_dialog->GraphInvalidChecked();
    for (int series : m_dialog->Selected()) {
        const auto& values = m_dialog->Values(series);
        // The scale is computed from this series' values alone. Two curves at the same height
        // therefore need not stand for the same count; the readouts give the actual numbers of the
        // focused series.
        const node::PmScale scale = node::PmGraphScale(values, m_dialog->Status(), invalid);
        const QColor colour = ToQColor(m_dialog->Colour(series));
        const QPen solid(colour, 2, Qt::SolidLine);
        const QPen dashed(colour, 1, Qt::DashLine);
        for (const auto& s : node::PmGraphSegments(area, scale, values, m_dialog->Status(), invalid)) {
            p.setPen(s.dashed ? dashed : solid);
            p.drawLine(s.x1, s.y1, s.x2, s.y2);
        }
    }
}

CPmSwatchLabel::CPmSwatchLabel(QWidget* parent) : QLabel(parent) {
    // The swatch reaches 4 pixels past the text on each side.
    setContentsMargins(4, 4, 4, 4);
    setAlignment(Qt::AlignCenter);
}

void CPmSwatchLabel::SetColour(std::uint32_t colour) {
    m_colour = colour;
    update();
}

void CPmSwatchLabel::paintEvent(QPaintEvent* event) {
    {
        // This painter must be gone before QLabel::paintEvent opens its own, since a widget can
        // have one active painter at a time; the inner braces end it. The swatch is painted first
        // so that the text lands on top.
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(ToQColor(m_colour));
        // An outline drawn with a one pixel pen reaches one pixel beyond the rectangle's width and
        // height. For a label of 100 by 20 the rectangle is 99 by 19, which keeps the right and
        // bottom edges inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QLabel::paintEvent(event);
}

// --- the dialog --------------------------------------------------------------

CPmGraphDlg::CPmGraphDlg(node::CPmHistory* history, int far, QWidget* parent)
    : QDialog(parent), m_history(history), m_far(far) {
    setWindowTitle("Graph");
    // The controls must exist before anything below runs, as the titles, the fetch and the repaint
    // all write to them.
    BuildControls();
    m_binding = std::make_unique<WindowBinding>(this);
    // OnInitDialog.
    m_invalid->hide();
    for (auto& series : m_values) series.fill(0);
    for (QCheckBox* box : m_boxes) {
        box->show();
        box->setEnabled(true);
    }
    // Registered before the first read is queued, so no record's 1332 is missed.
    node::CPm::SetPmGraphWindow(Handle());
    if (m_history) m_history->Load(m_far);
    // Fills m_spec, whose attribute ids ReadValues uses. It has to come before StartFetch, which
    // can finish at once and read the counters straight away.
    SetTitles();
    StartFetch();
    Repaint();
}

// The binding goes first, so no post reaches a dialog being destroyed.
CPmGraphDlg::~CPmGraphDlg() {
    // Cleared just when the registration still names this dialog, so a window registered since
    // then keeps its messages.
    if (node::CPm::GetPmGraphWindow() == Handle()) node::CPm::SetPmGraphWindow(winmsg::kNoWindow);
    m_binding.reset();
}

void CPmGraphDlg::BuildControls() {
    // The drawing is the whole client area; the controls sit on it around the plot.
    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    m_view = new CPmGraphView(this);
    client->addWidget(m_view);

    // Left of the plot, past the legend: the focused series' readouts.
    auto* left = new QWidget(m_view);
    auto* readouts = new QGridLayout(left);
    readouts->setContentsMargins(0, 4, 0, 4);
    // Builds one read-only field and files it in m_readouts under its record index, the same index
    // that Repaint uses for m_values and m_status.
    auto addReadout = [this](QWidget* parent, QGridLayout* layout, int row, const QString& caption, int index) {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(true);
        // Wide enough for "Invalid-4294967295".
        const int frame = 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
        const int text = edit->fontMetrics().horizontalAdvance(QStringLiteral("Invalid-4294967295 ")) + frame;
        edit->setMinimumWidth(std::max(edit->sizeHint().width(), text));
        pages::SetControlId(edit, graphid::FirstReadout + index);
        if (!caption.isEmpty()) {
            auto* label = new QLabel(caption, parent);
            label->setBuddy(edit);
            layout->addWidget(label, row, 0);
        }
        layout->addWidget(edit, row, 1);
        m_readouts[static_cast<std::size_t>(index)] = edit;
    };
    readouts->addWidget(new QLabel("Current:", left), 0, 0, 1, 2);
    addReadout(left, readouts, 1, QString(), 0);
    readouts->addWidget(new QLabel("Previous:", left), 2, 0, 1, 2);
    // Record 0 is the current bin above. Record i is captioned i + 1 and sits in row 2 + i, so
    // record 1 reads "2" in row 3, and the day group follows one row below the last bin.
    for (int i = 1; i < node::CPmHistory::kBinRecords; ++i)
        addReadout(left, readouts, 2 + i, QString::number(i + 1), i);
    m_dayGroup = new QGroupBox("Day Intervals:", left);
    pages::SetControlId(m_dayGroup, graphid::DayGroup);
    auto* dayBox = new QGridLayout(m_dayGroup);
    auto* dayCurrent = new QLabel("Current:", m_dayGroup);
    auto* dayPrevious = new QLabel("Previous:", m_dayGroup);
    pages::SetControlId(dayCurrent, graphid::DayCurrent);
    pages::SetControlId(dayPrevious, graphid::DayPrevious);
    dayBox->addWidget(dayCurrent, 0, 0, 1, 2);
    // Readouts 12 and 13 are the current and previous day. ReadValues treats records from
    // kBinRecords on as day records, so these two indexes and that constant have to change
    // together.
    addReadout(m_dayGroup, dayBox, 1, QString(), 12);
    dayBox->addWidget(dayPrevious, 2, 0, 1, 2);
    addReadout(m_dayGroup, dayBox, 3, QString(), 13);
    readouts->addWidget(m_dayGroup, 3 + node::CPmHistory::kBinRecords, 0, 1, 2);
    readouts->setColumnStretch(1, 1);
    readouts->setRowStretch(4 + node::CPmHistory::kBinRecords, 1);

    // Right of the plot: the series and the commands.
    auto* right = new QWidget(m_view);
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 4, 4, 4);
    auto* graphing = new QGroupBox("Graphing", right);
    auto* seriesBox = new QVBoxLayout(graphing);
    // The legend's dot size, grown with the font.
    const int dot = std::max(node::PmLegendEllipse(0).width, fontMetrics().height() * 5 / 8);
    // Series are numbered from 1 but boxes from 0: series 3 is m_boxes[2] with the id FirstSeries
    // + 2, and OnCommand adds the 1 back.
    for (int s = 0; s < node::kPmGraphMaxSeries; ++s) {
        auto* box = new QCheckBox(graphing);
        box->setIcon(LegendDot(ToQColor(Colour(s + 1)), dot));
        box->setIconSize(QSize(dot, dot));
        pages::SetControlId(box, graphid::FirstSeries + s);
        seriesBox->addWidget(box);
        // The clicked signal comes from the user's action and not from setChecked, so SetTitles
        // can clear a box without starting OnSeriesBox.
        connect(box, &QCheckBox::clicked, this, [this, s] { OnCommand(graphid::FirstSeries + s); });
        m_boxes[static_cast<std::size_t>(s)] = box;
    }

    m_typeGroup = new QGroupBox("Type", right);
    pages::SetControlId(m_typeGroup, graphid::TypeGroup);
    auto* typeBox = new QHBoxLayout(m_typeGroup);
    m_nearRadio = new QRadioButton("Near", m_typeGroup);
    m_farRadio = new QRadioButton("Far", m_typeGroup);
    // With auto-exclusion off, a click on the radio that is already set would clear it. The
    // handler therefore sets both radios from m_far after a click.
    m_nearRadio->setAutoExclusive(false);
    m_farRadio->setAutoExclusive(false);
    pages::SetControlId(m_nearRadio, graphid::Near);
    pages::SetControlId(m_farRadio, graphid::Far);
    typeBox->addWidget(m_nearRadio);
    typeBox->addWidget(m_farRadio);
    connect(m_nearRadio, &QRadioButton::clicked, this, [this] { OnCommand(graphid::Near); });
    connect(m_farRadio, &QRadioButton::clicked, this, [this] { OnCommand(graphid::Far); });
    m_typeGroup->hide();

    m_invalid = new QCheckBox("Graph Invalid Data", right);
    pages::SetControlId(m_invalid, graphid::GraphInvalid);
    connect(m_invalid, &QCheckBox::clicked, this, [this] { OnCommand(graphid::GraphInvalid); });

    m_progress = new QProgressBar(right);
    pages::SetControlId(m_progress, graphid::Progress);
    m_progress->setTextVisible(false);

    m_label = new CPmSwatchLabel(right);
    m_label->setText("Label");
    pages::SetControlId(m_label, graphid::Label);

    m_refresh = new QPushButton("Refresh", right);
    pages::SetControlId(m_refresh, graphid::Refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] { OnCommand(graphid::Refresh); });
    auto* close = new QPushButton("Close", right);
    pages::SetControlId(close, graphid::Close);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    rightBox->addWidget(graphing);
    rightBox->addWidget(m_typeGroup);
    rightBox->addWidget(m_invalid);
    rightBox->addWidget(m_label);
    rightBox->addWidget(m_progress);
    rightBox->addStretch(1);
    rightBox->addWidget(m_refresh);
    rightBox->addWidget(close);

    // Under the plot: its axis and, for a queue, which queue it shows.
    auto* under = new QWidget(m_view);
    auto* underBox = new QVBoxLayout(under);
    underBox->setContentsMargins(0, 0, 0, 0);
    auto* bins = new QHBoxLayout();
    bins->addWidget(new QLabel("Bin 2", under));
    bins->addStretch(1);
    m_intervalLabel = new QLabel("15 Minute Intervals", under);
    pages::SetControlId(m_intervalLabel, graphid::IntervalLabel);
    bins->addWidget(m_intervalLabel);
    bins->addStretch(1);
    bins->addWidget(new QLabel("Bin 12", under));
    underBox->addLayout(bins);
    m_queueLabel = new QLabel(under);
    pages::SetControlId(m_queueLabel, graphid::QueueLabel);
    m_queueLabel->setAlignment(Qt::AlignHCenter);
    m_queueLabel->hide();
    underBox->addWidget(m_queueLabel);
    underBox->addStretch(1);

    // Passing the view as parent installs the layout on it and hands over ownership, so no pointer
    // is kept.
    new CPmGraphLayout(m_view, left, right, under);
}

void CPmGraphDlg::showEvent(QShowEvent* event) {
    // The template's size is the least the dialog takes; the layout's
    // minimum is known only once the fonts are.
    const QSize least = kTemplateSize.expandedTo(layout()->totalMinimumSize());
    setMinimumSize(least);
    // Just the dimension that is too small grows: a window of 800 by 400 with a least size of 640
    // by 420 becomes 800 by 420.
    if (width() < least.width() || height() < least.height()) resize(size().expandedTo(least));
    QDialog::showEvent(event);
}

// Rebuilds the captions and attribute ids from the PM type, the owner and the near or far side. It
// runs at construction and again when the side changes, so it must cope with a selection made
// under the previous set of series.
void CPmGraphDlg::SetTitles() {
    const int type = m_history ? m_history->PmType() : 0;
    m_spec = node::PmGraphSeries(type, FactsOf(m_history ? m_history->Owner() : nullptr), m_far);
    setWindowTitle(QString::fromStdString(m_spec.title));
    m_seriesCount = static_cast<int>(m_spec.names.size());
    for (int s = 0; s < node::kPmGraphMaxSeries; ++s) {
        QCheckBox* box = m_boxes[static_cast<std::size_t>(s)];
        if (s < m_seriesCount) {
            box->setText(QString::fromStdString(m_spec.names[static_cast<std::size_t>(s)]));
            box->show();
        } else {
            // A box past the series count leaves the selection too.
            box->setChecked(false);
            box->hide();
            m_selected.remove(s + 1);
        }
    }
    // Keeps the focus on a series that still exists. With 4 series left, a focus of 6 and series 2
    // selected, it moves to 2; with nothing selected it falls back to 1.
    if (m_focused > std::max(1, m_seriesCount)) m_focused = m_selected.empty() ? 1 : m_selected.front();
    if (type == node::kPmQueueCongestion) {
        m_intervalLabel->setText("5 Minute Intervals");
        m_dayGroup->hide();
        m_readouts[12]->hide();
        m_readouts[13]->hide();
        auto* queue = dynamic_cast<node::CQueueCongestionPm*>(m_history->GetRecord(0));
        // These defaults describe the queue when record 0 is absent or is not a queue congestion
        // record.
        int priority = 1, direction = 1;
        if (queue) {
            priority = queue->GetPriority();
            direction = queue->GetDirection();
        }
        m_queueLabel->setText(QString::fromStdString(node::PmQueueDescription(priority, direction)));
        m_queueLabel->show();
    }
    if (m_spec.nearFar) {
        m_typeGroup->show();
        pages::SetRadioCheck(m_far, 0, m_nearRadio);
        pages::SetRadioCheck(m_far, 1, m_farRadio);
    }
}

// Tests isHidden and not isVisible, because a child of a dialog that is not yet on screen is not
// visible even though it has not been hidden.
bool CPmGraphDlg::GraphInvalidChecked() const { return !m_invalid->isHidden() && m_invalid->isChecked(); }

bool CPmGraphDlg::RecordsLoaded() const {
    if (!m_history) return false;
    for (int i = 0; i < node::kPmGraphRecords; ++i) {
        const node::CPm* record = m_history->GetRecord(i);
        // A record that does not exist does not hold the graph back; one that exists but is not
        // loaded does.
        if (record && !record->IsLoaded()) return false;
    }
    return true;
}

// Copies the counters once per completed fetch. m_ready is set by OnRecordRead and dropped at the
// end, so later repaints for a series click reuse the copy, and during a refresh the previous
// numbers stay in place.
void CPmGraphDlg::ReadValues() {
    if (!m_ready || !m_history) return;
    for (int i = 0; i < node::kPmGraphRecords; ++i) {
        const auto r = static_cast<std::size_t>(i);
        node::CPm* record = m_history->GetRecord(i);
        if (!record) {
            // The values of this record are left as they were; the status is what tells the
            // readout and the curve that they do not count.
            m_status[r] = node::kPmRecordMissing;
            continue;
        }
        const bool day = i >= node::CPmHistory::kBinRecords;
        const auto& ids = day ? m_spec.dayAttributes : m_spec.attributes;
        // Bounded by both lists, so an id beyond the room in m_values is ignored.
        for (std::size_t s = 0; s < ids.size() && s < m_values.size(); ++s) m_values[s][r] = record->GetCounter(ids[s]);
        m_status[r] = record->GetCounter(day ? m_spec.dayStatus : m_spec.status);
    }
    UpdateInvalidBox();
    m_ready = false;
}

void CPmGraphDlg::UpdateInvalidBox() {
    const bool anyInvalid =
        std::any_of(m_status.begin(), m_status.end(), [](std::uint32_t s) { return s != node::kPmRecordValid; });
    if (anyInvalid && RecordsLoaded()) {
        // The tick is set just on the change from hidden to shown. While the box stays up, the
        // user's own choice survives further reads.
        if (m_invalid->isHidden()) m_invalid->setChecked(true);
        m_invalid->show();
    } else {
        m_invalid->setChecked(false);
        m_invalid->hide();
    }
}

void CPmGraphDlg::Repaint() {
    // Must run first, as the readouts below show what it stores.
    ReadValues();
    const auto& values = Values(m_focused);
    for (int i = 0; i < node::kPmGraphRecords; ++i) {
        const auto r = static_cast<std::size_t>(i);
        m_readouts[r]->setText(QString::fromStdString(node::PmReadout(values[r], m_status[r])));
    }
    // With no series the focus is still 1, which would index an empty list of names, so the label
    // then keeps its last text.
    if (m_focused >= 1 && m_focused <= m_seriesCount) {
        m_label->setText(QString::fromStdString(m_spec.names[static_cast<std::size_t>(m_focused - 1)]));
        m_label->SetColour(Colour(m_focused));
    }
    m_view->update();
}

void CPmGraphDlg::StartFetch() {
    m_fetching = true;
    // A range of 0 to 0 would turn the bar into a busy indicator, so 1 stands in when there is no
    // history.
    m_progress->setRange(0, m_history ? m_history->RecordTarget() : 1);
    m_progress->setValue(m_history ? m_history->RecordsEnded() : 0);
    m_progress->show();
    // Blocks another side change or refresh by click until OnRecordRead enables the three again,
    // which happens when the last record has ended.
    for (QWidget* w : {static_cast<QWidget*>(m_nearRadio), static_cast<QWidget*>(m_farRadio),
                       static_cast<QWidget*>(m_refresh)})
        w->setEnabled(false);
    // Nothing to wait for (no record could be created): ready at once.
    OnRecordRead();
}

void CPmGraphDlg::OnRecordRead() {
    // A message that arrives after the fetch has ended is ignored here, so it cannot trigger a
    // second read.
    if (!m_fetching || !m_history) return;
    // Counted per record, so a read of another PM object meanwhile
    // (the page's own) neither steps the bar nor ends the fetch.
    m_progress->setValue(m_history->RecordsEnded());
    if (!m_history->AllRecordsEnded()) return;
    m_fetching = false;
    // Set before the Repaint below, which is what makes ReadValues fetch the new counters.
    m_ready = true;
    m_progress->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_nearRadio), static_cast<QWidget*>(m_farRadio),
                       static_cast<QWidget*>(m_refresh)})
        w->setEnabled(true);
    Repaint();
}

void CPmGraphDlg::OnSeriesBox(int series) {
    QCheckBox* box = m_boxes[static_cast<std::size_t>(series - 1)];
    // Removed first in either case, so a series is never listed twice. From {1}, ticking 3 gives
    // {3, 1} with focus 3; clearing 3 gives {1} with focus 1; clearing 1 empties the list and the
    // focus stays on 1.
    m_selected.remove(series);
    if (box->isChecked()) {
        m_focused = series;
        m_selected.push_front(series);
    } else if (!m_selected.empty()) {
        m_focused = m_selected.front();
    }
    Repaint();
}

// Takes both the controls' clicks and the messages that event() receives, so one numbering serves
// for control ids and for kCmdPmRecordRead.
void CPmGraphDlg::OnCommand(int controlId) {
    if (controlId >= graphid::FirstSeries && controlId < graphid::FirstSeries + node::kPmGraphMaxSeries) {
        OnSeriesBox(controlId - graphid::FirstSeries + 1);
        return;
    }
    switch (controlId) {
        case node::kCmdPmRecordRead:
            OnRecordRead();
            break;
        case graphid::Near:
        case graphid::Far: {
            m_far = controlId == graphid::Far ? 1 : 0;
            pages::SetRadioCheck(m_far, 0, m_nearRadio);
            pages::SetRadioCheck(m_far, 1, m_farRadio);
            Repaint();
            const int type = m_history ? m_history->PmType() : 0;
            // The new side can bring other attribute ids, so they are renewed before the refresh
            // whose results they will be used to read. For the two types named here the titles and
            // ids stay as they are.
            if (type != node::kPmAtm && type != node::kPmQueueCongestion) SetTitles();
            OnCommand(graphid::Refresh);
            break;
        }
        case graphid::GraphInvalid:
            Repaint();
            break;
        case graphid::Refresh:
            if (!m_history) return;
            // Cleared before the records are requested again, so a repaint in the meantime does
            // not copy counters that are still being read.
            m_ready = false;
            m_history->Refresh(m_far);
            m_progress->setValue(0);
            // Comes after Refresh because it takes the bar's range and position from the history's
            // renewed counts.
            StartFetch();
            Repaint();
            break;
        default:
            break;
    }
}

bool CPmGraphDlg::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        // The low 16 bits of wParam hold the id, as in a Win32 WM_COMMAND: 0x10005 gives 5. Any
        // other posted message is consumed without effect.
        if (m.message == winmsg::WM_COMMAND) OnCommand(static_cast<int>(m.wParam & 0xFFFF));
        return true;
    }
    return QDialog::event(e);
}

void RunPmGraph(node::CPm* pm, int far, QWidget* parent) {
    if (!pm) return;
    // This reference is declared first and so released last, after the dialog and the history.
    node::ObjectRef owner(pm->GetOwner());
    auto history = std::make_unique<node::CPmHistory>(owner, pm->GetKind(), node::Ref<node::CPm>(pm));
    {
        // The dialog is the PM graph window from its construction to its end.
        CPmGraphDlg dialog(history.get(), far, parent);
        dialog.exec();
    }
    // The dialog holds a plain pointer to the history, so the history goes after the inner block
    // has destroyed the dialog.
    history.reset();
}

}  // namespace k71q::shell
