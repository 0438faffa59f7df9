#include "shell/PmGraphDlg.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "node/NodeHelpers.h"
#include "node/Port.h"
#include "pages/ObjectPage.h"

namespace k71q::shell {
namespace {

const QSize kTemplateSize(640, 420);

QColor ToQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QRect ToQRect(const node::PmRect& r) { return QRect(r.left, r.top, r.width, r.height); }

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

}  // namespace

// --- the drawing -----------------------------------------------------------

CPmGraphView::CPmGraphView(CPmGraphDlg* dialog) : QWidget(dialog), m_dialog(dialog) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CPmGraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Legend.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_dialog->SeriesCount(); ++i) {
        p.setBrush(ToQColor(m_dialog->Colour(i + 1)));
        p.drawEllipse(ToQRect(node::PmLegendEllipse(i)));
    }
    p.setBrush(Qt::NoBrush);
    // Grid.
    const node::PmPlotArea area = node::PmGraphPlotArea({0, 0, width(), height()});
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
    const bool invalid = m_dialog->GraphInvalidChecked();
    for (int series : m_dialog->Selected()) {
        const auto& values = m_dialog->Values(series);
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
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(ToQColor(m_colour));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QLabel::paintEvent(event);
}

// --- the dialog --------------------------------------------------------------

CPmGraphDlg::CPmGraphDlg(node::CPmHistory* history, int far, QWidget* parent)
    : QDialog(parent), m_history(history), m_far(far) {
    setWindowTitle("Graph");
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
    SetTitles();
    StartFetch();
    Repaint();
}

// The binding goes first, so no post reaches a dialog being destroyed.
CPmGraphDlg::~CPmGraphDlg() {
    if (node::CPm::GetPmGraphWindow() == Handle()) node::CPm::SetPmGraphWindow(winmsg::kNoWindow);
    m_binding.reset();
}

void CPmGraphDlg::BuildControls() {
    auto* grid = new QGridLayout(this);

    auto* left = new QVBoxLayout();
    m_view = new CPmGraphView(this);
    left->addWidget(m_view, 1);
    auto* bins = new QHBoxLayout();
    bins->addWidget(new QLabel("Bin 2", this));
    bins->addStretch(1);
    m_intervalLabel = new QLabel("15 Minute Intervals", this);
    pages::SetControlId(m_intervalLabel, graphid::IntervalLabel);
    bins->addWidget(m_intervalLabel);
    bins->addStretch(1);
    bins->addWidget(new QLabel("Bin 12", this));
    left->addLayout(bins);
    m_queueLabel = new QLabel(this);
    pages::SetControlId(m_queueLabel, graphid::QueueLabel);
    m_queueLabel->hide();
    left->addWidget(m_queueLabel);
    grid->addLayout(left, 0, 0, 2, 1);

    auto* graphing = new QGroupBox("Graphing", this);
    auto* seriesBox = new QVBoxLayout(graphing);
    for (int s = 0; s < node::kPmGraphMaxSeries; ++s) {
        auto* box = new QCheckBox(graphing);
        pages::SetControlId(box, graphid::FirstSeries + s);
        seriesBox->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, s] { OnCommand(graphid::FirstSeries + s); });
        m_boxes[static_cast<std::size_t>(s)] = box;
    }
    seriesBox->addStretch(1);

    m_typeGroup = new QGroupBox("Type", this);
    pages::SetControlId(m_typeGroup, graphid::TypeGroup);
    auto* typeBox = new QHBoxLayout(m_typeGroup);
    m_nearRadio = new QRadioButton("Near", m_typeGroup);
    m_farRadio = new QRadioButton("Far", m_typeGroup);
    m_nearRadio->setAutoExclusive(false);
    m_farRadio->setAutoExclusive(false);
    pages::SetControlId(m_nearRadio, graphid::Near);
    pages::SetControlId(m_farRadio, graphid::Far);
    typeBox->addWidget(m_nearRadio);
    typeBox->addWidget(m_farRadio);
    connect(m_nearRadio, &QRadioButton::clicked, this, [this] { OnCommand(graphid::Near); });
    connect(m_farRadio, &QRadioButton::clicked, this, [this] { OnCommand(graphid::Far); });
    m_typeGroup->hide();

    m_invalid = new QCheckBox("Graph Invalid Data", this);
    pages::SetControlId(m_invalid, graphid::GraphInvalid);
    connect(m_invalid, &QCheckBox::clicked, this, [this] { OnCommand(graphid::GraphInvalid); });

    m_progress = new QProgressBar(this);
    pages::SetControlId(m_progress, graphid::Progress);
    m_progress->setTextVisible(false);

    m_label = new CPmSwatchLabel(this);
    m_label->setText("Label");
    pages::SetControlId(m_label, graphid::Label);

    // Readouts: bin 1 as "Current:", bins 2-12 under "Previous:", the days apart.
    auto* readouts = new QGridLayout();
    auto addReadout = [this](QGridLayout* layout, int row, int col, const QString& caption, int index) {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        // Wide enough for "Invalid-4294967295".
        edit->setMinimumWidth(edit->sizeHint().width());
        pages::SetControlId(edit, graphid::FirstReadout + index);
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        layout->addWidget(label, row, col);
        layout->addWidget(edit, row, col + 1);
        m_readouts[static_cast<std::size_t>(index)] = edit;
    };
    addReadout(readouts, 0, 0, "Current:", 0);
    readouts->addWidget(new QLabel("Previous:", this), 1, 0, 1, 4);
    for (int i = 1; i < node::CPmHistory::kBinRecords; ++i) {
        const int row = 2 + (i - 1) % 6, col = (i - 1) / 6 * 2;
        addReadout(readouts, row, col, QString::number(i + 1), i);
    }
    m_dayGroup = new QGroupBox("Day Intervals:", this);
    pages::SetControlId(m_dayGroup, graphid::DayGroup);
    auto* dayBox = new QGridLayout(m_dayGroup);
    addReadout(dayBox, 0, 0, "Current:", 12);
    addReadout(dayBox, 1, 0, "Previous:", 13);
    if (auto* l = qobject_cast<QLabel*>(dayBox->itemAtPosition(0, 0)->widget())) pages::SetControlId(l, graphid::DayCurrent);
    if (auto* l = qobject_cast<QLabel*>(dayBox->itemAtPosition(1, 0)->widget())) pages::SetControlId(l, graphid::DayPrevious);

    auto* buttons = new QHBoxLayout();
    m_refresh = new QPushButton("Refresh", this);
    pages::SetControlId(m_refresh, graphid::Refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] { OnCommand(graphid::Refresh); });
    auto* close = new QPushButton("Close", this);
    pages::SetControlId(close, graphid::Close);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch(1);
    buttons->addWidget(m_refresh);
    buttons->addWidget(close);

    auto* right = new QVBoxLayout();
    right->addWidget(graphing);
    right->addWidget(m_typeGroup);
    right->addWidget(m_invalid);
    right->addWidget(m_label);
    right->addWidget(m_progress);
    grid->addLayout(right, 0, 1, 2, 1);

    auto* values = new QVBoxLayout();
    values->addLayout(readouts);
    values->addWidget(m_dayGroup);
    values->addStretch(1);
    grid->addLayout(values, 0, 2, 2, 1);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
}

void CPmGraphDlg::showEvent(QShowEvent* event) {
    // The template's size is the least the dialog takes; the layout's
    // minimum is known only once the fonts are.
    const QSize least = kTemplateSize.expandedTo(layout()->totalMinimumSize());
    setMinimumSize(least);
    if (width() < least.width() || height() < least.height()) resize(size().expandedTo(least));
    QDialog::showEvent(event);
}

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
    if (m_focused > std::max(1, m_seriesCount)) m_focused = m_selected.empty() ? 1 : m_selected.front();
    if (type == node::kPmQueueCongestion) {
        m_intervalLabel->setText("5 Minute Intervals");
        m_dayGroup->hide();
        m_readouts[12]->hide();
        m_readouts[13]->hide();
        auto* queue = dynamic_cast<node::CQueueCongestionPm*>(m_history->GetRecord(0));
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

bool CPmGraphDlg::GraphInvalidChecked() const { return !m_invalid->isHidden() && m_invalid->isChecked(); }

bool CPmGraphDlg::RecordsLoaded() const {
    if (!m_history) return false;
    for (int i = 0; i < node::kPmGraphRecords; ++i) {
        const node::CPm* record = m_history->GetRecord(i);
        if (record && !record->IsLoaded()) return false;
    }
    return true;
}

void CPmGraphDlg::ReadValues() {
    if (!m_ready || !m_history) return;
    for (int i = 0; i < node::kPmGraphRecords; ++i) {
        const auto r = static_cast<std::size_t>(i);
        node::CPm* record = m_history->GetRecord(i);
        if (!record) {
            m_status[r] = node::kPmRecordMissing;
            continue;
        }
        const bool day = i >= node::CPmHistory::kBinRecords;
        const auto& ids = day ? m_spec.dayAttributes : m_spec.attributes;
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
        if (m_invalid->isHidden()) m_invalid->setChecked(true);
        m_invalid->show();
    } else {
        m_invalid->setChecked(false);
        m_invalid->hide();
    }
}

void CPmGraphDlg::Repaint() {
    ReadValues();
    const auto& values = Values(m_focused);
    for (int i = 0; i < node::kPmGraphRecords; ++i) {
        const auto r = static_cast<std::size_t>(i);
        m_readouts[r]->setText(QString::fromStdString(node::PmReadout(values[r], m_status[r])));
    }
    if (m_focused >= 1 && m_focused <= m_seriesCount) {
        m_label->setText(QString::fromStdString(m_spec.names[static_cast<std::size_t>(m_focused - 1)]));
        m_label->SetColour(Colour(m_focused));
    }
    m_view->update();
}

void CPmGraphDlg::StartFetch() {
    m_fetching = true;
    m_progress->setRange(0, m_history ? m_history->RecordTarget() : 1);
    m_progress->setValue(m_history ? m_history->RecordsEnded() : 0);
    m_progress->show();
    for (QWidget* w : {static_cast<QWidget*>(m_nearRadio), static_cast<QWidget*>(m_farRadio),
                       static_cast<QWidget*>(m_refresh)})
        w->setEnabled(false);
    // Nothing to wait for (no record could be created): ready at once.
    OnRecordRead();
}

void CPmGraphDlg::OnRecordRead() {
    if (!m_fetching || !m_history) return;
    // Counted per record, so a read of another PM object meanwhile
    // (the page's own) neither steps the bar nor ends the fetch.
    m_progress->setValue(m_history->RecordsEnded());
    if (!m_history->AllRecordsEnded()) return;
    m_fetching = false;
    m_ready = true;
    m_progress->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_nearRadio), static_cast<QWidget*>(m_farRadio),
                       static_cast<QWidget*>(m_refresh)})
        w->setEnabled(true);
    Repaint();
}

void CPmGraphDlg::OnSeriesBox(int series) {
    QCheckBox* box = m_boxes[static_cast<std::size_t>(series - 1)];
    m_selected.remove(series);
    if (box->isChecked()) {
        m_focused = series;
        m_selected.push_front(series);
    } else if (!m_selected.empty()) {
        m_focused = m_selected.front();
    }
    Repaint();
}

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
            if (type != node::kPmAtm && type != node::kPmQueueCongestion) SetTitles();
            OnCommand(graphid::Refresh);
            break;
        }
        case graphid::GraphInvalid:
            Repaint();
            break;
        case graphid::Refresh:
            if (!m_history) return;
            m_ready = false;
            m_history->Refresh(m_far);
            m_progress->setValue(0);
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
        if (m.message == winmsg::WM_COMMAND) OnCommand(static_cast<int>(m.wParam & 0xFFFF));
        return true;
    }
    return QDialog::event(e);
}

void RunPmGraph(node::CPm* pm, int far, QWidget* parent) {
    if (!pm) return;
    node::ObjectRef owner(pm->GetOwner());
    auto history = std::make_unique<node::CPmHistory>(owner, pm->GetKind(), node::Ref<node::CPm>(pm));
    {
        // The dialog is the PM graph window from its construction to its end.
        CPmGraphDlg dialog(history.get(), far, parent);
        dialog.exec();
    }
    history.reset();
}

}  // namespace k71q::shell
