/*
 * Shows the active alarms in a sortable list and swaps in a two-column table with the detail of a
 * selected one. Each redraw reads the rows anew from the alarm manager, and every item keeps its
 * alarm's index, through which the selection and the detail find the alarm again. A refresh
 * empties and locks the list under a wait cursor, and the dialog stays in that state until OnOK
 * sees the manager's walk finished. The last functions register the dialog with the node layer and
 * run the tool window commands.
 */
#include "shell/ActiveAlarmsDialog.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <atomic>
#include <charconv>

#include "node/ActiveAlarmText.h"
#include "node/System.h"
#include "shell/EventViewer.h"

namespace k71q::shell {
namespace {

// Process-wide: only the very first dialog of a run waits for a walk.
std::atomic<bool> g_opened{false};

// Set on column 0 only: the alarm's index, which identifies a row whatever the order of the list.
constexpr int kKeyRole = Qt::UserRole;
// Set on each column of an alarm row: the number the column is sorted by, kept apart from the text
// shown.
constexpr int kSortRole = Qt::UserRole + 1;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Sorts by the alarm's number behind the column, as signed values.
class AlarmItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Comparing numbers puts 9 before 10, where comparing the shown texts would put "10" first. An
    // item outside a tree has no sort column to ask for and falls back to column 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return data(column, kSortRole).toLongLong() < other.data(column, kSortRole).toLongLong();
    }
};

// Returns the widget it was given, so that creating, tagging and storing a control fit in one
// expression.
template <class W>
W* Tag(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

}  // namespace

// After this the next dialog constructed counts as the first again and opens in the waiting state.
void CActiveAlarmsDlg::ResetFirstOpening() { g_opened = false; }

CActiveAlarmsDlg::CActiveAlarmsDlg(node::CActiveAlarmManager& manager, QWidget* parent)
    : CListDialog(kTemplateId, parent), m_manager(manager) {
    setWindowTitle("Active Alarms");
    m_list = Tag(new QTreeWidget(this), kAlarmList);
    m_detail = Tag(new QTreeWidget(this), kDetailList);
    for (QTreeWidget* list : {m_list, m_detail}) {
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    QStringList headers;
    for (auto h : node::kAlarmColumns) headers << Q(h);
    m_list->setHeaderLabels(headers);
    m_list->header()->setSectionsClickable(true);
    m_detail->setHeaderLabels({"Alarm Detail", "Value"});
    m_detail->hide();
    m_detailButton = Tag(new QPushButton(" Alarm Detail", this), kDetailButton);
    m_closeButton = Tag(new QPushButton("Close", this), kCloseButton);
    m_refreshButton = Tag(new QPushButton("Refresh", this), kRefreshButton);
    m_detailButton->setDefault(true);

    connect(m_detailButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnClick(item); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDblClk(item); });

    SizeToColumns(m_list, 8, {m_detailButton, m_closeButton, m_refreshButton}, 300, 8, 2);

    // As the dialog opens.
    m_list->setEnabled(false);
    // With w = 480 and u = 60, column 0 gets 50, column 1 gets 480 - 420 + 10 = 70 and the other
    // six get 60 each, which adds up to 480 again.
    const int w = 8 * 60;
    const int u = w / 8;
    m_list->setColumnWidth(0, u - 10);
    m_list->setColumnWidth(1, w - 7 * u + 10);
    for (int c = 2; c < 8; ++c) m_list->setColumnWidth(c, u);
    Redisplay();
    m_detailButton->setEnabled(false);
    // exchange returns the old value and sets the flag in one step, so just one dialog sees false
    // until the flag is reset. That dialog opens waiting, with list and refresh button locked, and
    // queues no refresh itself; OnOK ends the wait. Later dialogs are usable at once with the rows
    // already there.
    if (!g_opened.exchange(true)) {
        m_refreshing = true;
        m_refreshButton->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        m_list->setEnabled(true);
        m_list->sortItems(0, Qt::AscendingOrder);
    }
}

CActiveAlarmsDlg::~CActiveAlarmsDlg() {
    // Qt stacks override cursors, so a dialog that goes while still waiting has to take its own
    // off, or the whole application would keep the wait cursor.
    if (m_refreshing && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CActiveAlarmsDlg::Redisplay() {
    // Emptied and refilled, so a second walk never doubles the rows; the
    // selection follows the alarm index.
    std::optional<std::int32_t> selected;
    if (auto items = m_list->selectedItems(); !items.isEmpty()) selected = items.front()->data(0, kKeyRole).toInt();
    // With sorting on, rows could move while their cells are still being filled. The former
    // setting is put back after the loop.
    const bool sorted = m_list->isSortingEnabled();
    m_list->setSortingEnabled(false);
    m_list->clear();
    for (const auto& row : m_manager.Rows()) {
        auto& alarm = static_cast<node::CActiveAlarm&>(*row);
        node::AlarmValues values = node::ReadAlarmValues(alarm);
        auto cells = node::AlarmListCells(values);
        auto* item = new AlarmItem(m_list);
        for (int c = 0; c < 8; ++c) {
            item->setText(c, Q(cells[static_cast<std::size_t>(c)]));
            item->setData(c, kSortRole, static_cast<qlonglong>(alarm.GetInt(node::kAlarmSortAttributes[static_cast<std::size_t>(c)])));
        }
        item->setData(0, kKeyRole, values.index);
        // An alarm that has left the table matches no row, so the list then ends up without a
        // selection.
        if (selected && *selected == values.index) item->setSelected(true);
    }
    m_list->setSortingEnabled(sorted);
    // Turning sorting off also turned the header's clicks off: the dialog sorts on clicks itself.
    m_list->header()->setSectionsClickable(true);
    WidenForCells(m_list, {m_detailButton, m_closeButton, m_refreshButton});
}

// One handler serves three situations, tested in this order: a finished walk that this dialog
// waits for, the way back from the detail to the list, and the opening of the detail. The walk
// comes first so that its end is not taken for a press that switches the view.
void CActiveAlarmsDlg::OnOK() {
    if (m_manager.IsWalkFinished() && m_refreshing) {
        m_refreshButton->setEnabled(true);
        m_list->setEnabled(true);
        m_detail->hide();
        m_list->show();
        Redisplay();
        if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        m_manager.ClearWalkFinished();
        m_refreshing = false;
        return;
    }
    if (m_detailShown) {
        m_detailShown = false;
        m_detailButton->setText("Alarm Detail");
        m_refreshButton->setEnabled(true);
        m_list->setEnabled(true);
        m_detail->hide();
        m_list->show();
        return;
    }
    m_detailButton->setText("Show List");
    m_refreshButton->setEnabled(false);
    m_detailShown = true;
    ShowDetail();
}

// The alarm is looked up again by index instead of through a kept row, since the table may have
// changed after the list was filled. When it is gone, the index is printed as unsigned, so -1
// would read 4294967295.
void CActiveAlarmsDlg::ShowDetail() {
    auto items = m_list->selectedItems();
    // Without a selection there is no index to search for, and both views stay as they are.
    if (items.isEmpty()) return;
    const std::int32_t index = items.front()->data(0, kKeyRole).toInt();
    m_list->hide();
    m_detail->show();
    m_detail->setEnabled(true);
    m_detail->clear();
    std::vector<std::pair<std::string, std::string>> rows;
    bool found = false;
    for (const auto& row : m_manager.Rows()) {
        auto& alarm = static_cast<node::CActiveAlarm&>(*row);
        if (alarm.GetInt(node::kAlarmIndex) != index) continue;
        rows = node::AlarmDetailRows(node::ReadAlarmValues(alarm));
        found = true;
        break;
    }
    // Never another alarm's detail in place of one that has gone.
    if (!found) rows = {{"Index", std::to_string(static_cast<std::uint32_t>(index))}, {"Description", "Alarm no longer active"}};
    // Constructing an item with the tree as parent appends it and gives the tree ownership, so
    // nothing has to be deleted here.
    for (const auto& [name, value] : rows) new QTreeWidgetItem(m_detail, {Q(name), Q(value)});
    m_list->sortItems(m_sortColumn, Qt::AscendingOrder);
}

// The waiting state is complete before the request is queued, so an end that comes quickly finds
// m_refreshing set. Clearing the list also drops the selection, which is why the detail button is
// locked until a row is clicked.
void CActiveAlarmsDlg::OnRefresh() {
    m_refreshing = true;
    m_list->clear();
    m_list->setEnabled(false);
    m_detailButton->setEnabled(false);
    m_refreshButton->setEnabled(false);
    m_detailButton->setText("Alarm Detail");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_manager.QueueRefresh() != 0) {
        // No request thread: nothing will answer, so do not wait.
        m_manager.ClearWalkFinished();
        m_refreshing = false;
        m_refreshButton->setEnabled(true);
        m_list->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
}

// Clicks on column 3 give ascending, descending, ascending; a click on column 5 then starts with
// ascending again. m_sortColumn is kept because ShowDetail sorts the list by it.
void CActiveAlarmsDlg::OnColumnClick(int column) {
    // A second click on the same column reverses the order.
    m_sortOrder = column == m_lastClicked && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_lastClicked = column;
    m_sortColumn = column;
    m_list->sortItems(column, m_sortOrder);
    m_list->header()->setSortIndicatorShown(true);
}

void CActiveAlarmsDlg::OnClick(QTreeWidgetItem* item) { m_detailButton->setEnabled(item != nullptr); }

// Goes through OnOK, so a double click does the same as the detail button, including taking the
// end of a walk.
void CActiveAlarmsDlg::OnDblClk(QTreeWidgetItem* item) {
    if (item != nullptr && !m_list->selectedItems().isEmpty()) OnOK();
}

// Both lists are fitted although one is usually hidden, so switching views needs no new layout.
// The button stack is placed from the detail list's width and therefore comes last.
void CActiveAlarmsDlg::resizeEvent(QResizeEvent* event) {
    CListDialog::resizeEvent(event);
    const QRect r(QPoint(0, 0), event->size());
    const int bw = ButtonStackWidth({m_detailButton, m_closeButton, m_refreshButton});
    FitListColumns(m_list, r, 8, bw);
    FitListColumns(m_detail, r, 2, bw);
    PlaceButtonStack(m_detail->width() + 21, {m_detailButton, m_closeButton, m_refreshButton});
}

// The factory gives null for a manager of another type, so no dialog is made for a table it cannot
// show. The parent is the window active when the dialog is created, not when the factory is
// registered.
void RegisterActiveAlarmsDialog() {
    node::SetListDialogFactory(13, [](node::CTableManager& manager, winmsg::WindowHandle) -> std::unique_ptr<node::IListDialog> {
        auto* alarms = dynamic_cast<node::CActiveAlarmManager*>(&manager);
        if (alarms == nullptr) return nullptr;
        return std::make_unique<ListDialogRunner>(std::make_unique<CActiveAlarmsDlg>(*alarms, QApplication::activeWindow()));
    });
}

namespace {
constexpr int kCmdActiveAlarms = 32852;
constexpr int kCmdEventViewer = 32861;
}  // namespace

// Only tests the id and runs nothing.
bool IsToolWindowCommand(int id) { return id == kCmdActiveAlarms || id == kCmdEventViewer; }

bool RunToolWindowCommand(int id, QWidget* frame) {
    if (id == kCmdEventViewer) {
        // The one viewer of the session; it becomes the target of new-trap notices itself.
        OpenEventViewerWindow(frame);
        return true;
    }
    // The factory is registered before OpenDialog is called, so it is in place when a dialog is
    // asked for. Without a system or a fitting manager nothing opens, yet the result is true,
    // because the command was recognised.
    if (id == kCmdActiveAlarms) {
        RegisterActiveAlarmsDialog();
        node::CSystem* system = node::CSystem::GetSystem();
        node::ObjectRef manager = system ? system->GetActiveAlarmManager() : node::ObjectRef{};
        if (auto* alarms = dynamic_cast<node::CActiveAlarmManager*>(manager.get())) alarms->OpenDialog(winmsg::kNoWindow);
        return true;
    }
    return false;
}

}  // namespace k71q::shell
