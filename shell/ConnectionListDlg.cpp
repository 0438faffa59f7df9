/*
 * Shows the node's connections in a sortable list and opens a window for the selected one.
 * Redisplay rebuilds the rows from the table the manager holds; when a walk has refilled that
 * table, OnOK handles its end, redraws and starts ReadPriorities. That second pass reads the end-A
 * links on the request thread, puts their service classes in a shared record under its lock and
 * posts a redisplay command to the dialog's window. While m_refreshing is set the dialog waits for
 * a walk, with Show and Refresh disabled and the wait cursor on. A refresh swaps in a new shared
 * record, so a pass begun for the old list cannot mix its results into the new one.
 */
#include "shell/ConnectionListDlg.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <charconv>

#include "node/Link.h"
#include "node/NodeHelpers.h"
#include "node/RequestTask.h"
#include "pages/ColumnHeadings.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "shell/WarningDlg.h"

namespace k71q::shell {
namespace {

// Each cell keeps a number under this role beside its text, so sorting compares numbers and 9
// comes before 10.
constexpr int kSortRole = Qt::UserRole;
constexpr int kUnassigned = 65535;

template <class W>
W* Tag(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

// A row holds its connection, so a walk that drops the row leaves no dangling item.
class ConnectionItem final : public QTreeWidgetItem {
public:
    explicit ConnectionItem(node::Ref<node::CConnection> connection) : m_connection(std::move(connection)) {}
    // Ascending and signed by the number behind the column.
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item outside a tree has no sort column to ask for, so column 0 stands in.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return data(column, kSortRole).toLongLong() < other.data(column, kSortRole).toLongLong();
    }

private:
    // Never read back; it is held only for the reference it keeps.
    node::Ref<node::CConnection> m_connection;
};

QString Number(int value) { return value == kUnassigned ? QString("---") : QString::number(value); }

QString PriorityText(int serviceClass) {
    switch (serviceClass) {
        case 1: return "LOW";
        case 3: return "HIGH";
        case 6: return "MED";
        default: return "---";
    }
}

// Gives 0 unless the whole text is a number in int range: "12" gives 12, while "12a" and the "---"
// of an unassigned id give 0.
int ParseId(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() ? value : 0;
}

}  // namespace

CConnectionListDlg::CConnectionListDlg(node::CConnectionManager& manager, CMainFrame* frame, QWidget* parent)
    : CListDialog(kTemplateId, parent), m_manager(manager), m_managerRef(&manager), m_frame(frame) {
    setWindowTitle("Connections");
    m_list = Tag(new QTreeWidget(this), kList);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The column order is a contract: Redisplay fills cells by these positions, the headings span
    // them by number, and kColumns must equal the count. The repeated names differ only by place,
    // as VPI is column 2 for end A and 7 for end Z.
    m_list->setHeaderLabels({"ID", "PRI", "VPI", "VCI", "Shelf", "Slot", "Port", "VPI", "VCI", "Shelf", "Slot",
                             "Port", "Conds"});
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    // ID over column 0, each end over its VPI to Port columns.
    m_headings = new pages::CColumnHeadings(m_list, {{"ID", 0, 0}, {"Link A", 2, 6}, {"Link Z", 7, 11}}, false, this);
    m_showButton = Tag(new QPushButton("    Show Connection", this), kShowButton);
    m_closeButton = Tag(new QPushButton("Close", this), kCloseButton);
    m_refreshButton = Tag(new QPushButton("Refresh", this), kRefreshButton);
    m_showButton->setDefault(true);

    connect(m_showButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblClk(); });

    SizeToColumns(m_list, kColumns, {m_showButton, m_closeButton, m_refreshButton}, 400, 10, 3);
    // Draws whatever rows the manager has already, so the list is not blank of known connections
    // while a walk runs.
    Redisplay();
    // Wait only for a walk that will come: OpenDialog queues one for a table
    // never loaded, and only when the request thread runs.
    if (!m_manager.IsLoaded() && node::GetSnmpThread() != nullptr) {
        m_refreshing = true;
        m_showButton->setEnabled(false);
        m_refreshButton->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        ReadPriorities();
    }
}

CConnectionListDlg::~CConnectionListDlg() {
    // A queued read shares this record and may outlive the dialog; the cleared flag makes it stop
    // before its next connection and post nothing.
    m_priorities->open = false;
    // The override cursor belongs to the whole application, so a dialog destroyed during a wait
    // must take its own off again.
    if (m_refreshing && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CConnectionListDlg::Redisplay() {
    std::map<std::uint32_t, int> classes;
    {
        // The map is copied under the lock and used after it, so the request thread never waits
        // for the list to be rebuilt.
        std::lock_guard lock(m_priorities->lock);
        classes = m_priorities->serviceClass;
    }
    // clear() deletes the items, so the selection is carried over by connection id rather than by
    // item.
    std::optional<std::uint32_t> selected;
    if (auto items = m_list->selectedItems(); !items.isEmpty())
        selected = static_cast<std::uint32_t>(ParseId(items.front()->text(0)));
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const auto& row : m_manager.Rows()) {
        auto* connection = dynamic_cast<node::CConnection*>(row.get());
        if (!connection) continue;
        auto* item = new ConnectionItem(node::Ref<node::CConnection>(connection));
        auto cell = [item](int column, const QString& text, long long key) {
            item->setText(column, text);
            item->setData(column, kSortRole, key);
        };
        const int id = connection->GetInt(node::kConnId);
        // A connection whose link has not been read yet counts as class 0, which shows as "---"
        // until the posted redisplay.
        auto found = classes.find(static_cast<std::uint32_t>(id));
        const int serviceClass = found == classes.end() ? 0 : found->second;
        int shelfA = 0, slotA = 0, portA = 0, shelfZ = 0, slotZ = 0, portZ = 0;
        connection->GetEndpointA(shelfA, slotA, portA);
        connection->GetEndpointZ(shelfZ, slotZ, portZ);
        const bool placed = slotA > 0 && portA > 0;
        cell(0, Number(id), id);
        // The sort key is the class's index, not its label, so the order does not follow the
        // alphabet of HIGH, LOW and MED.
        cell(1, PriorityText(serviceClass), node::CConnection::ServiceClassToIndex(serviceClass));
        const int vpiA = connection->GetInt(node::kConnVpiA), vciA = connection->GetInt(node::kConnVciA);
        cell(2, Number(vpiA), vpiA);
        cell(3, Number(vciA), vciA);
        // Shelf 0 is written as MCS and its slots as MLA numbers counted from slot 7: slot 8 with
        // port 2 gives MLA2. Without a slot and a port above 0, both cells show "---". Other
        // shelves show their own number, so shelf 3 gives LCS3.
        if (shelfA == 0) {
            cell(4, placed ? "MCS" : "---", shelfA);
            cell(5, placed ? QString("MLA%1").arg(slotA - 6) : QString("---"), slotA);
        } else {
            cell(4, QString("LCS%1").arg(shelfA), shelfA);
            cell(5, QString::number(slotA), slotA);
        }
        cell(6, portA > 0 ? QString::number(portA) : QString("---"), portA);
        const int vpiZ = connection->GetInt(node::kConnVpiZ), vciZ = connection->GetInt(node::kConnVciZ);
        cell(7, Number(vpiZ), vpiZ);
        cell(8, Number(vciZ), vciZ);
        // The shelf and slot texts of end Z are the same on every row, but their keys are the real
        // numbers, so a click on these columns still sorts by them.
        cell(9, "MCS", shelfZ);
        cell(10, "TRK", slotZ);
        cell(11, portZ > 0 ? QString::number(portZ) : QString("---"), portZ);
        // The text is made from the unsigned bits while the key stays signed, so a value with its
        // top bit set sorts before 0.
        const std::int32_t conditions = connection->GetInt(node::kAttrConditions);
        cell(12, QString::fromStdString(node::CardStatusText(static_cast<std::uint32_t>(conditions))), conditions);
        m_list->addTopLevelItem(item);
        if (selected && *selected == static_cast<std::uint32_t>(id)) item->setSelected(true);
    }
    // The rows were added in table order, so the column last clicked is applied again after each
    // rebuild.
    m_list->sortItems(m_sortColumn, Qt::AscendingOrder);
    m_list->setUpdatesEnabled(true);
}

void CConnectionListDlg::EndRefreshing() {
    m_showButton->setEnabled(true);
    m_refreshButton->setEnabled(true);
    // The flag is tested before it is cleared below, because it tells whether this dialog put an
    // override cursor on; one call therefore removes one cursor at most.
    if (m_refreshing && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    m_refreshing = false;
}

// Serves two events. With a finished walk still awaited it takes in the new table and leaves the
// dialog open; otherwise it opens the selected connection and closes the list. With nothing
// selected it just closes.
void CConnectionListDlg::OnOK() {
    if (m_manager.IsWalkFinished() && m_refreshing) {
        // Ending the wait first clears m_refreshing, so the next call takes the Show path instead
        // of this one.
        EndRefreshing();
        Redisplay();
        m_manager.ClearWalkFinished();
        ReadPriorities();
        return;
    }
    if (auto items = m_list->selectedItems(); !items.isEmpty() && m_frame) {
        // An id that the node no longer has opens no window.
        OpenConnectionWindow(*m_frame, ParseId(items.front()->text(0)));
    }
    m_priorities->open = false;
    // The base version is named because this class's accept() calls OnOK and would recurse.
    QDialog::accept();
}

void CConnectionListDlg::OnCancel() {
    // Only a walk this dialog is waiting for is cancelled; a list that is already complete leaves
    // the manager alone.
    if (m_refreshing) m_manager.Cancel();
    m_priorities->open = false;
    QDialog::reject();
}

void CConnectionListDlg::OnRefresh() {
    m_refreshing = true;
    m_showButton->setEnabled(false);
    m_refreshButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The reads of the last list stop; the walk's end starts new ones.
    m_priorities->open = false;
    // The old pass keeps its own pointer to the old record, so whatever it still writes lands in a
    // map that the dialog no longer reads.
    m_priorities = std::make_shared<Priorities>();
    if (m_manager.QueueRefresh() != 0) {
        // No request thread: nothing will answer, so do not wait.
        EndRefreshing();
    }
}

void CConnectionListDlg::OnColumnClick(int column) {
    m_sortColumn = column;
    m_list->sortItems(column, Qt::AscendingOrder);
}

void CConnectionListDlg::OnDblClk() {
    // During a wait OnOK could take the double-click for the end of the walk or close the list.
    if (m_refreshing) return;
    if (!m_list->selectedItems().isEmpty()) OnOK();
}

// Queues one pass over the table. The task captures the shared record, the window handle and a
// manager reference, never the dialog itself, because it runs on the request thread and the dialog
// may be gone by then.
void CConnectionListDlg::ReadPriorities() {
    std::shared_ptr<Priorities> state = m_priorities;
    const winmsg::WindowHandle window = Handle();
    node::ObjectRef manager = m_managerRef;
    node::QueueRequestTask([state, window, manager] {
        node::CSystem* system = node::CSystem::GetSystem();
        auto* connections = dynamic_cast<node::CConnectionManager*>(manager.get());
        if (!system || !connections) return;
        const bool stm = system->IsStmNode();
        for (const auto& row : connections->Rows()) {
            // Closing the list stops the reads.
            if (!state->open.load()) return;
            auto* connection = dynamic_cast<node::CConnection*>(row.get());
            if (!connection) continue;
            int shelf = 0, slot = 0, port = 0;
            connection->GetEndpointA(shelf, slot, port);
            // On an STM node the slot looked up for shelf 0 is one lower than the connection's
            // own, and the shelf passed below is one higher: shelf 0, slot 8 is looked up as shelf
            // 1, slot 7.
            if (stm && shelf == 0) slot -= 1;
            int serviceClass = 0;
            node::ObjectRef table = system->FindObject(shelf + 1, slot, port, 0, 1);
            // A null or different object fails the cast; the class then stays 0 and is recorded,
            // so the row shows "---".
            if (auto* links = dynamic_cast<node::CLinkManager*>(table.get())) {
                node::Ref<node::CVirtualLink> link = links->FindOrCreateLink(
                    connection->GetInt(node::kConnVpiA), connection->GetInt(node::kConnVciA), true);
                // The category is taken only after a refresh that returned 0, so a failed read
                // leaves class 0.
                if (link && link->Refresh() == 0) serviceClass = link->GetInt(node::kLinkServiceCategory);
            }
            // Locked only for the store, after the link has been read, so Redisplay is not held up
            // by a slow answer.
            std::lock_guard lock(state->lock);
            state->serviceClass[static_cast<std::uint32_t>(connection->GetInt(node::kConnId))] = serviceClass;
        }
        // One redisplay follows the whole pass rather than one per connection, and none if the
        // list was closed meanwhile.
        if (state->open.load()) winmsg::PostCommand(window, winmsg::ID_REDISPLAY, 0);
    });
}

void CConnectionListDlg::resizeEvent(QResizeEvent* event) {
    CListDialog::resizeEvent(event);
    const QRect r(QPoint(0, 0), event->size());
    const int bw = ButtonStackWidth({m_showButton, m_closeButton, m_refreshButton});
    // The list is fitted first because the headings and the buttons are both placed from its
    // resulting geometry.
    FitListColumns(m_list, r, kColumns, bw);
    PlaceHeadings();
    PlaceButtonStack(m_list->width() + 21, {m_showButton, m_closeButton, m_refreshButton});
}

void CConnectionListDlg::PlaceHeadings() {
    // Just above the list, as wide as it; the row follows the columns itself.
    const int height = m_headings->height();
    // Leaves one pixel between the row and the list; a list too near the top puts the row at 0
    // instead of above the window.
    m_headings->setGeometry(m_list->x(), std::max(0, m_list->y() - height - 1), m_list->width(), height);
}

void RegisterConnectionListDialog(CMainFrame* frame) {
    // The factory stays registered after this call, so it holds a guarded pointer that turns null
    // if the frame is destroyed.
    QPointer<CMainFrame> guarded(frame);
    node::SetListDialogFactory(6, [guarded](node::CTableManager& manager, winmsg::WindowHandle) -> std::unique_ptr<node::IListDialog> {
        auto* connections = dynamic_cast<node::CConnectionManager*>(&manager);
        // A table of another kind gets no dialog from this factory.
        if (connections == nullptr) return nullptr;
        CMainFrame* frame = guarded.data();
        return std::make_unique<ListDialogRunner>(std::make_unique<CConnectionListDlg>(*connections, frame, frame));
    });
}

// A refused question opens nothing. The factory is registered before OpenDialog is called, and
// without a system or a connection table the cast gives null and nothing more happens.
void RunShowConnections(CMainFrame* frame, int& showWarning) {
    if (!AskLongOperation(showWarning, frame)) return;
    RegisterConnectionListDialog(frame);
    node::CSystem* system = node::CSystem::GetSystem();
    node::ObjectRef manager = system ? system->GetConnectionManager() : node::ObjectRef();
    if (auto* connections = dynamic_cast<node::CConnectionManager*>(manager.get()))
        connections->OpenDialog(winmsg::kNoWindow);
}

}  // namespace k71q::shell
