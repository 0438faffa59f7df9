/*
 * Builds the property pages through which a user views and changes a connection, the links of a
 * port, and the settings and loopback state of one link. On most pages ReadValues copies
 * attributes of the managed object into members, ShowValues moves those copies into the widgets,
 * and OnCommand turns clicks into queued writes after disabling the controls. The port page
 * differs: ShowValues walks the link rows directly and rebuilds its list from them. Each page
 * constructor runs BuildControls once just to measure the form, so BuildControls has to set every
 * widget pointer afresh whenever it runs. Opening or creating a connection leaves these pages
 * through the optional functions in PageHooks.
 */
#include "pages/ConnectionPages.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <QtWidgets/QDialogButtonBox>

#include <algorithm>
#include <charconv>
#include <functional>
#include <numeric>
#include <optional>
#include <set>

#include "node/Link.h"
#include "node/NodeHelpers.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/RequestTask.h"
#include "node/System.h"
#include "pages/ColumnHeadings.h"
#include "pages/EditText.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {

namespace {

constexpr unsigned kIdsConnection = 3059, kIdsOamConfig = 3061, kIdsLinkConfig = 3266;
// A VPI or VCI the node has not assigned.
constexpr int kUnassigned = 65535;

// The position in this table is the slot number less one, because ShowValues selects m_slotA - 1
// and m_slotZ - 1. Slot 3 gives index 2, "MCP-A"; slot 7 gives index 6, "MLA1". The two equal
// "Trunk" entries are separate slots, 5 and 6, so neither can be dropped without shifting the
// rest.
const char* const kControlSlots[] = {"NMP1", "NMP2", "MCP-A", "MCP-B", "Trunk", "Trunk", "MLA1", "MLA2", "MLA3",
                                     "MLA4", "MLA5", "MLA6", "MLA7", "MLA8", "MLA9", "MLA10", "MLA11", "MLA12"};

// Here the list index is the shelf number itself, with no offset: 0 is "MCS" and 4 is "LCS4".
// Slots and ports, by contrast, are selected by their number less one.
QComboBox* ShelfList() {
    auto* combo = new QComboBox;
    combo->addItem("MCS");
    for (int k = 1; k <= 12; ++k) combo->addItem(QString("LCS%1").arg(k));
    return combo;
}

// Both ends use this list: the Z end as its only slot list, the A end when its shelf is 0.
QComboBox* ControlSlotList() {
    auto* combo = new QComboBox;
    for (const char* name : kControlSlots) combo->addItem(name);
    return combo;
}

QLineEdit* ReadOnlyEdit() {
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    return edit;
}

// Gives four dashes for an unassigned value, while DashedNumber in the port list gives three. An
// assigned 0 stays "0", and the VP check in ShowValues relies on that text.
std::string EndText(int value) { return value == kUnassigned ? "----" : std::to_string(value); }

// An index outside the list becomes -1, which Qt shows as no selection. A slot of 0, for example,
// arrives as index -1 and leaves the box blank instead of keeping the previous choice.
void Select(QComboBox* combo, int index) { combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1); }

}  // namespace

// The row numbers are relied on by CConnectionPage: it adds its Show button in row 5, below the
// last row here, and lays a second slot list over cell (1, 1).
void AddEndPointRows(QGridLayout* grid, QWidget* shelf, std::initializer_list<QWidget*> slotFields, QWidget* port,
                     QWidget* vpi, QWidget* vci) {
    grid->addWidget(new QLabel("Shelf:"), 0, 0);
    grid->addWidget(shelf, 0, 1);
    grid->addWidget(new QLabel("Slot:"), 1, 0);
    for (QWidget* slot : slotFields) grid->addWidget(slot, 1, 1);
    grid->addWidget(new QLabel("Port:"), 2, 0);
    grid->addWidget(port, 2, 1);
    grid->addWidget(new QLabel("VPI:"), 3, 0);
    grid->addWidget(vpi, 3, 1);
    grid->addWidget(new QLabel("VCI:"), 4, 0);
    grid->addWidget(vci, 4, 1);
}

// The value is used directly as the index, so the order of the table is the meaning of the codes:
// 2 gives "Succeeded", 4 gives "Timeout". Codes 9 and 10 share a text but both need an entry.
// Below 0 or above 10 the result is an empty text.
std::string LoopbackResultText(int value) {
    static const char* const texts[] = {"Result", "Unknown", "Succeeded", "Out of Resources", "Timeout", "InvalidVcl",
                                        "OAM not enabled", "Process Error", "Already active", "Non default ID needed",
                                        "Non default ID needed"};
    return value >= 0 && value <= 10 ? texts[value] : "";
}

// ---- Connection page ----------------------------------------------------------------

CConnectionPage::CConnectionPage(node::CManagedObject* object)
    : CObjectPage(2008, object), m_connection(dynamic_cast<node::CConnection*>(object)) {
    SetCaptionId(kIdsConnection);
    // The page keeps a reference to the actuals, so the ingress and egress counts can be read on
    // every ReadValues without asking the connection for them again.
    if (m_connection) m_actuals = m_connection->GetActuals();
    // Laid out once to learn what the form needs at this font, then dropped;
    // Create builds it again. The cell counts take the room of the tab.
    MeasureWithLists([this] { CConnectionPage::BuildControls(); }, QSize(420, 300), 2);
}

// A page destroyed while it is still active has to give back its attachment here, or the
// connection would go on counting a page that no longer exists.
CConnectionPage::~CConnectionPage() {
    if (m_attached && m_connection) m_connection->AttachCount(false);
}

void CConnectionPage::SetActive(bool active) {
    // The base class is told first and in every case; the early return below concerns only the
    // cell counts. Comparing with m_attached makes repeated calls with the same state harmless to
    // the count.
    CObjectPage::SetActive(active);
    // Attach and detach in pairs: the connection counts the pages that want its cell counts.
    if (!m_connection || active == m_attached) return;
    m_attached = active;
    m_connection->AttachCount(active);
}

void CConnectionPage::BuildControls() {
    // Makes one end's group and hands its widgets back through the reference parameters, which are
    // the page's own members. The slot list is the exception: it is only read, so it must exist
    // before the call. That is why ids[1] is 0 for both ends and is not looked at. The grid is
    // returned as well so that the caller can add to it.
    auto end = [this](const char* title, QComboBox*& shelf, QComboBox*& slot, QComboBox*& port, QLineEdit*& vpi,
                      QLineEdit*& vci, QPushButton*& show, int ids[6]) {
        auto* group = new QGroupBox(title);
        auto* grid = new QGridLayout(group);
        shelf = Control(ids[0], ShelfList());
        port = Control(ids[2], new QComboBox);
        vpi = Control(ids[3], ReadOnlyEdit());
        vci = Control(ids[4], ReadOnlyEdit());
        show = Control(ids[5], new QPushButton(ids[5] == connid::ShowA ? "Show A" : "Show Z"));
        if (slot) AddEndPointRows(grid, shelf, {slot}, port, vpi, vci);
        else AddEndPointRows(grid, shelf, {}, port, vpi, vci);
        grid->addWidget(show, 5, 1);
        return std::pair{group, grid};
    };
    // Made before the call to end, which places it in the grid. The indexes run 0 to 23 for "LC1"
    // to "LC24", and "LSM-A" is index 24, so it is selected by slot 25.
    m_slotACombo = Control(connid::SlotA, new QComboBox);
    for (int k = 1; k <= 24; ++k) m_slotACombo->addItem(QString("LC%1").arg(k));
    m_slotACombo->addItem("LSM-A");
    int idsA[6] = {connid::ShelfA, 0, connid::PortA, connid::VpiA, connid::VciA, connid::ShowA};
    auto [groupA, gridA] = end("Link A", m_shelfACombo, m_slotACombo, m_portACombo, m_vpiAEdit, m_vciAEdit,
                               m_showAButton, idsA);
    // The control-shelf list shares the line-shelf list's place.
    m_controlSlotACombo = Control(connid::ControlSlotA, ControlSlotList());
    m_controlSlotACombo->hide();
    // Both slot lists of end A occupy the same cell, so one of them must be hidden at any time.
    // This one starts hidden, and ShowValues swaps them according to the shelf.
    gridA->addWidget(m_controlSlotACombo, 1, 1);
    for (int k = 1; k <= 8; ++k) m_portACombo->addItem(QString::number(k));

    m_slotZCombo = Control(connid::SlotZ, ControlSlotList());
    int idsZ[6] = {connid::ShelfZ, 0, connid::PortZ, connid::VpiZ, connid::VciZ, connid::ShowZ};
    auto [groupZ, gridZ] = end("Link Z", m_shelfZCombo, m_slotZCombo, m_portZCombo, m_vpiZEdit, m_vciZEdit,
                               m_showZButton, idsZ);
    (void)gridZ;
    m_portZCombo->addItem("1");
    m_portZCombo->addItem("");
    // Where a connection ends is only displayed on this page, so the lists that show it are
    // disabled. OnCommand has no case for them either.
    for (QComboBox* c : {m_shelfACombo, m_slotACombo, m_controlSlotACombo, m_portACombo, m_shelfZCombo, m_slotZCombo,
                         m_portZCombo})
        c->setEnabled(false);

    auto* topology = new QGroupBox("Topology");
    auto* topologyBox = new QVBoxLayout(topology);
    // The radios stand in the order of the topology codes: 1 Duplex, 2 SimplexAZ, 3 SimplexZA.
    // OnCommand maps the control ids to the same codes, so the two places must change together.
    m_topologyRadios[0] = Control(connid::Duplex, new QRadioButton("Duplex"));
    m_topologyRadios[1] = Control(connid::SimplexAZ, new QRadioButton("SimplexAZ"));
    m_topologyRadios[2] = Control(connid::SimplexZA, new QRadioButton("SimplexZA"));
    for (auto* r : m_topologyRadios) topologyBox->addWidget(r);

    auto* general = new QGroupBox("General");
    auto* generalBox = new QVBoxLayout(general);
    // Disabled because the state is derived from the two VCI texts in ShowValues and is not an
    // attribute the user can set here.
    m_vpCheck = Control(connid::VpConnection, new QCheckBox("VP Connection"));
    m_vpCheck->setEnabled(false);
    m_epdCheck = Control(connid::EpdEnable, new QCheckBox("EPD Enable"));
    generalBox->addWidget(m_vpCheck);
    generalBox->addWidget(m_epdCheck);

    auto* cells = new QGroupBox("Cell Counts");
    SetControlId(cells, connid::CellGroup);
    auto* cellsBox = new QVBoxLayout(cells);
    m_counts = Control(connid::CellCounts, new QTreeWidget);
    m_counts->setRootIsDecorated(false);
    m_counts->setMinimumHeight(70);
    cellsBox->addWidget(m_counts);
    cellsBox->addWidget(Control(connid::Reset, new QPushButton("Reset")), 0, Qt::AlignRight);

    auto* grid = new QGridLayout(this);
    grid->addWidget(groupA, 0, 0);
    grid->addWidget(groupZ, 0, 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(topology);
    lower->addWidget(general);
    lower->addWidget(cells, 1);
    grid->addLayout(lower, 1, 0, 1, 2);
}

void CConnectionPage::OnInitDialog() {
    SetNameValueColumns(m_counts);
    // Each header at least as wide as its text.
    for (int c = 0; c < 2; ++c)
        m_counts->setColumnWidth(c, std::max(m_counts->columnWidth(c), m_counts->header()->sectionSizeHint(c)));
    DisableControls();
}

// Fills the members only and touches no widget; ShowValues does that part. Without a connection
// the members keep their earlier values.
void CConnectionPage::ReadValues() {
    if (!m_connection) return;
    m_connection->GetEndpointA(m_shelfA, m_slotA, m_portA);
    m_vpiAValue = m_connection->GetInt(node::kConnVpiA);
    const int vciA = m_connection->GetInt(node::kConnVciA);
    m_vpiA = EndText(m_vpiAValue);
    m_vciA = EndText(vciA);
    // One unassigned half is enough to rule out Show for this end, since an end point is named by
    // VPI and VCI together. With VPI 5 and VCI 65535 the fields read "5" and "----", and
    // ShowValues disables the button.
    if (m_vpiAValue == kUnassigned || vciA == kUnassigned) m_showA = false;
    m_connection->GetEndpointZ(m_shelfZ, m_slotZ, m_portZ);
    const int vpiZ = m_connection->GetInt(node::kConnVpiZ), vciZ = m_connection->GetInt(node::kConnVciZ);
    m_vpiZ = EndText(vpiZ);
    m_vciZ = EndText(vciZ);
    if (vpiZ == kUnassigned || vciZ == kUnassigned) m_showZ = false;
    m_topology = m_connection->GetInt(node::kConnTopology);
    m_epd = m_connection->GetInt(node::kConnEpdEnable);
    if (m_actuals) {
        // GetInt yields a signed number, while the counters are handled as unsigned 32-bit values.
        // The cast brings back counts above 2147483647: a value of -1 becomes 4294967295.
        m_ingress = static_cast<std::uint32_t>(m_actuals->GetInt(node::kConnActualsFirst));
        m_egress = static_cast<std::uint32_t>(m_actuals->GetInt(node::kConnActualsSecond));
    }
    m_read = true;
}

void CConnectionPage::ShowValues() {
    if (!m_showA) m_showAButton->setEnabled(false);
    if (!m_showZ) m_showZButton->setEnabled(false);
    Select(m_shelfACombo, m_shelfA);
    // Shelf 0 is the "MCS" entry, whose slots have the control names; the other shelves use the
    // line card names. Only the list that is about to be visible gets the slot, because the same
    // number means different things in each: slot 7 is "MLA1" in one and "LC7" in the other.
    if (m_shelfA == 0) {
        Select(m_controlSlotACombo, m_slotA - 1);
        m_slotACombo->hide();
        m_controlSlotACombo->show();
    } else {
        Select(m_slotACombo, m_slotA - 1);
        m_controlSlotACombo->hide();
        m_slotACombo->show();
    }
    Select(m_portACombo, m_portA - 1);
    ShowTextInEdit(m_vpiAEdit, QString::fromStdString(m_vpiA));
    ShowTextInEdit(m_vciAEdit, QString::fromStdString(m_vciA));
    Select(m_shelfZCombo, m_shelfZ);
    Select(m_slotZCombo, m_slotZ - 1);
    Select(m_portZCombo, m_portZ - 1);
    ShowTextInEdit(m_vpiZEdit, QString::fromStdString(m_vpiZ));
    ShowTextInEdit(m_vciZEdit, QString::fromStdString(m_vciZ));
    // A VP connection has no VCI at either end, as the New Connection dialog makes it.
    m_vpCheck->setChecked(m_vciA == "0" && m_vciZ == "0");
    CheckRadioInGroup(m_topology, {m_topologyRadios[0], m_topologyRadios[1], m_topologyRadios[2]});
    // The counts are shown relative to the last Reset. A counter now below its base has started
    // over, and the unsigned subtraction would wrap to a huge number, so the base is dropped. With
    // base 500, a count of 520 shows 20; if the next reading is 30, the base becomes 0 and 30 is
    // shown.
    if (m_ingress < m_ingressBase) m_ingressBase = 0;
    if (m_egress < m_egressBase) m_egressBase = 0;
    m_counts->clear();
    InsertNameValueRow(m_counts, "Ingress", QString::number(m_ingress - m_ingressBase), 0);
    InsertNameValueRow(m_counts, "Egress", QString::number(m_egress - m_egressBase), 1);
    m_epdCheck->setChecked(m_epd == 1);
    SetShown(true);
}

void CConnectionPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked || !m_connection) return;
    switch (controlId) {
        case connid::Duplex:
        case connid::SimplexAZ:
        case connid::SimplexZA: {
            // This code is the topology value to send and hides the notification code of the same
            // name, which has already been checked above.
            const int code = controlId == connid::Duplex ? 1 : controlId == connid::SimplexAZ ? 2 : 3;
            QAbstractButton* const group[] = {m_topologyRadios[0], m_topologyRadios[1], m_topologyRadios[2]};
            // m_topology is the value last read from the node, and the three buttons are passed in
            // code order along with it.
            SendChoice(node::kConnTopology, code, m_topology, group);
            break;
        }
        case connid::EpdEnable: {
            // Reads the attribute again instead of using m_epd, which dates from the last
            // ReadValues. The attribute uses 1 for on and 2 for off, and a write is queued only if
            // the box now differs from it, so a click that merely matches the node's state sends
            // nothing.
            const int epd = m_connection->GetInt(node::kConnEpdEnable);
            const bool checked = m_epdCheck->isChecked();
            if (epd == 1 && !checked) {
                DisableControls();
                m_connection->QueueSetInt(node::kConnEpdEnable, 2);
            } else if (epd == 2 && checked) {
                DisableControls();
                m_connection->QueueSetInt(node::kConnEpdEnable, 1);
            }
            break;
        }
        case connid::Reset:
            // Reset is local to this page: the last counts read become the new bases and nothing
            // is written to the node. ShowValues then displays both as 0, and a newly made page
            // starts from base 0 again.
            m_ingressBase = m_ingress;
            m_egressBase = m_egress;
            ShowValues();
            break;
        case connid::ShowA:
        case connid::ShowZ:
            // The hook is optional. The second argument tells the ends apart: true for end A,
            // false for end Z.
            if (GetPageHooks().showEndPoint) GetPageHooks().showEndPoint(m_connection, controlId == connid::ShowA);
            break;
        default: break;
    }
}

// ---- Port Connection page ---------------------------------------------------------

namespace {

constexpr int kPortColumns = 7;

std::vector<int> ColumnNeeds(const QTreeWidget* list) {
    std::vector<int> needs;
    for (int c = 0; c < list->columnCount(); ++c) needs.push_back(ColumnNeed(list, c));
    return needs;
}

// A row holds its link, so a walk that drops the link leaves no dangling row.
class LinkItem final : public QTreeWidgetItem {
public:
    explicit LinkItem(node::Ref<node::CVirtualLink> link) : m_link(std::move(link)) {}
    // The pointer is borrowed from the item and is good only as long as the item lives or another
    // reference is held. Code that may outlast a rebuild of the list must take its own Ref, as
    // OnOpenConnection does.
    node::CVirtualLink* Link() const { return m_link.get(); }

private:
    node::Ref<node::CVirtualLink> m_link;
};

// Only the classes 1, 3 and 6 have a text here, the same ones whose radio buttons are visible on
// the Link Config page. The numbers do not follow the priority: 6 is the middle one.
std::string PriorityText(int serviceClass) {
    switch (serviceClass) {
        case 1: return "LOW";
        case 3: return "HIGH";
        case 6: return "MED";
        default: return "---";
    }
}

std::string DashedNumber(int value) { return value == kUnassigned ? "---" : std::to_string(value); }

// Reads back the text of the ID column. The whole text must be a number; anything else counts as
// 0, which the callers take to mean "no connection". So "12" gives 12, while "---", "12x" and an
// empty text give 0.
int ParseId(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() ? value : 0;
}

// A connection not read yet (the walk of the connection table is queued or
// under way) opens once that walk has ended, if the node holds it.
void ShowOnceWalked(const std::function<bool(int)>& show, int id) {
    node::CSystem* system = node::CSystem::GetSystem();
    if (!system) return;
    // The callback does not call show itself but posts it to the application object, so that it
    // runs from the event loop of the application's thread, where windows may be opened. It copies
    // show and id because it can run long after this function has returned. The result of that
    // later call is ignored, so there is one further attempt and no loop.
    const bool waiting = system->AfterConnectionWalk([show, id] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [show, id] { show(id); }, Qt::QueuedConnection);
    });
    // The walk may have ended between the miss and now.
    if (!waiting) show(id);
}

// Null means either that the object is not a port or that it yielded no link manager. Callers must
// test for it.
node::CLinkManager* PortLinks(node::CManagedObject* object) {
    auto* port = dynamic_cast<node::CPort*>(object);
    if (!port) return nullptr;
    node::ObjectRef manager = port->GetLinkManager(0, true);
    // The port holds its manager, so the pointer outlives this call.
    return dynamic_cast<node::CLinkManager*>(manager.get());
}

}  // namespace

CPortConnectionsPage::CPortConnectionsPage(node::CManagedObject* object) : CObjectPage(2021, object) {
    SetCaptionId(kIdsConnection);
    // Laid out once to learn what the form needs at this font, then dropped;
    // Create builds it again. Its list takes the room of the tab.
    const QSize least = MeasureForm(this, [this] { CPortConnectionsPage::BuildControls(); }, QSize(420, 220));
    SetFormSize({least, least});
}

void CPortConnectionsPage::BuildControls() {
    m_list = Control(portconnid::List, new QTreeWidget);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns 2 and 3 are the link's own VPI and VCI; columns 4 and 5 belong to the Z end of its
    // connection. The captions repeat, so the headings built next are what tells the ends apart.
    // ShowValues and OnOpenConnection depend on these column positions.
    m_list->setHeaderLabels({"ID", "PRI", "VPI", "VCI", "VPI", "VCI", "Conds"});
    m_list->setMinimumHeight(120);
    // ID over its column; each end over its VPI and VCI.
    m_headings = new CColumnHeadings(m_list,
                                     {{"ID", 0, 0},
                                      {"|--------------Link A--------------|", 2, 3},
                                      {"|--------------Link Z--------------|", 4, 5}},
                                     true, this);
    // Every caption whole and each heading over its columns, beside a vertical scroll bar.
    const std::vector<int> least = m_headings->WithRoomForHeadings(ColumnNeeds(m_list));
    m_list->setMinimumWidth(std::accumulate(least.begin(), least.end(), 0) + 2 * m_list->frameWidth() +
                            m_list->verticalScrollBar()->sizeHint().width());
    auto* open = Control(portconnid::OpenConnection, new QPushButton("    Open Connection"));
    auto* create = Control(portconnid::NewConnection, new QPushButton("     New  Connection"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(create);
    buttons->addStretch(1);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_headings, 0, 0);
    grid->addWidget(m_list, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->setColumnStretch(0, 1);
    // The handler works on the whole selection and not on the row that was double-clicked, just as
    // the button does.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOpenConnection(); });
}

void CPortConnectionsPage::OnInitDialog() {
    for (int c = 0; c < kPortColumns; ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    // Sevenths of the list where there is room; the ends' columns always hold
    // their headings beside the cells of the columns they share them with.
    FitColumnsToCells(
        m_list, [](int width) { return std::vector<int>(kPortColumns, (width - 3) / kPortColumns); },
        [list = m_list, headings = m_headings](int) { return headings->WithRoomForHeadings(ColumnNeeds(list)); });
    m_list->viewport()->update();
    DisableControls();
}

void CPortConnectionsPage::ShowValues() {
    node::CLinkManager* links = PortLinks(Object());
    if (!links) return;
    // The picked row is found again by its VPI and VCI: a walk may bring new
    // link objects for the same links.
    std::optional<std::pair<QString, QString>> remembered;
    // Must happen before the list is cleared, which destroys the items. Only the first selected
    // row is remembered, so a selection of several rows shrinks to one after a refresh.
    if (auto selected = m_list->selectedItems(); !selected.isEmpty())
        remembered = std::make_pair(selected.front()->text(2), selected.front()->text(3));
    m_list->clear();

    // The rows are collected as held references first, so that sorting and filling work on links
    // that stay alive whatever happens to the manager's own table meanwhile.
    std::vector<node::Ref<node::CVirtualLink>> rows;
    for (const auto& row : links->Rows()) {
        if (!node::CSystem::GetSystem()) break;
        if (auto* link = dynamic_cast<node::CVirtualLink*>(row.get())) rows.emplace_back(link);
    }
    // Links that compare as equal keep the order in which the manager lists them, so rows do not
    // trade places from one refresh to the next without cause.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return node::CVirtualLink::Compare(*a, *b, 0) < 0;
    });
    LinkItem* reselect = nullptr;
    for (auto& link : rows) {
        auto* item = new LinkItem(link);
        const int id = link->GetInt(node::kLinkId);
        item->setText(0, QString::fromStdString(DashedNumber(id)));
        item->setText(1, QString::fromStdString(PriorityText(link->GetInt(node::kLinkServiceCategory))));
        item->setText(2, QString::number(link->GetInt(node::kLinkVpi)));
        item->setText(3, QString::number(link->GetInt(node::kLinkVci)));
        node::CSystem* system = node::CSystem::GetSystem();
        // An id of 0 means that the link has no connection, so no lookup is made. A nonzero id can
        // also fail to be found, for instance before the connection table has been walked. Either
        // way the Z end shows dashes and the conditions cell stays blank, but the ID column still
        // shows the number.
        node::ObjectRef connection = system && id != 0 ? system->FindConnection(id) : node::ObjectRef();
        if (connection) {
            item->setText(4, QString::fromStdString(DashedNumber(connection->GetInt(node::kConnVpiZ))));
            item->setText(5, QString::fromStdString(DashedNumber(connection->GetInt(node::kConnVciZ))));
            item->setText(6, QString::fromStdString(node::CardStatusText(
                                 static_cast<std::uint32_t>(connection->GetInt(node::kAttrConditions)))));
        } else {
            item->setText(4, "---");
            item->setText(5, "---");
        }
        m_list->addTopLevelItem(item);
        if (remembered && item->text(2) == remembered->first && item->text(3) == remembered->second) reselect = item;
    }
    if (reselect && m_list->selectedItems().isEmpty()) reselect->setSelected(true);
    SetShown(true);
}

void CPortConnectionsPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    if (controlId == portconnid::OpenConnection) OnOpenConnection();
    else if (controlId == portconnid::NewConnection) OnNewConnection();
}

void CPortConnectionsPage::OnOpenConnection() {
    // Rows may go while a dialog or a window opens: work from held links.
    std::vector<std::pair<int, node::Ref<node::CVirtualLink>>> chosen;
    // The cast relies on every row being a LinkItem, which holds because ShowValues is the only
    // place that adds rows. A row of any other kind in this list would break this line and
    // OnNewConnection.
    for (QTreeWidgetItem* item : m_list->selectedItems())
        chosen.emplace_back(ParseId(item->text(0)), node::Ref<node::CVirtualLink>(static_cast<LinkItem*>(item)->Link()));
    const PageHooks& hooks = GetPageHooks();
    for (auto& [id, link] : chosen) {
        if (id != 0) {
            // A false result from the hook means that the connection could not be shown yet, and
            // only then is the wait for the walk arranged. Rows with a connection never reach the
            // dialog below.
            if (hooks.showConnection && !hooks.showConnection(id)) ShowOnceWalked(hooks.showConnection, id);
            continue;
        }
        // Shown once for each selected link without a connection. After Cancel the result is 0,
        // neither branch applies, and the loop goes on to the next link.
        CLinkOptionDlg dialog(this);
        dialog.exec();
        if (dialog.Result() == 1) {
            // Looked up after the dialog has closed and not before, since the dialog runs its own
            // event loop and the port's state may have changed in the meantime.
            node::CLinkManager* links = PortLinks(Object());
            if (!links || !link) continue;
            // The SET goes out on the request thread; the port's next walk drops the row.
            node::Ref<node::CLinkManager> manager(links);
            node::ObjectRef port(Object());
            const int vpi = link->GetInt(node::kLinkVpi), vci = link->GetInt(node::kLinkVci);
            const int linkId = link->LinkId();
            DisableControls();
            // The task takes counted references to the manager and the port, plus plain numbers,
            // so it does not depend on the page or the row still existing when it runs. The
            // refresh is queued after the delete so that the following walk sees the link gone.
            node::QueueRequestTask([manager, port, vpi, vci, linkId] {
                manager->DeleteLink(vpi, vci, linkId);
                port->QueueRefresh();
            });
        } else if (dialog.Result() == 2) {
            int shelf = 0, slot = 0, port = 0, i4 = 0, i5 = 0, i6 = 0;
            Object()->GetIndices(shelf, slot, port, i4, i5, i6);
            // GetIndices counts from 0 and the hook expects numbers from 1: indices 0, 3, 0 are
            // passed on as shelf 1, slot 4, port 1. The link's VPI and VCI go along, so that the
            // new connection starts from this link.
            if (hooks.newConnection)
                hooks.newConnection(shelf + 1, slot + 1, port + 1, link->GetInt(node::kLinkVpi), link->GetInt(node::kLinkVci));
        }
    }
}

void CPortConnectionsPage::OnNewConnection() {
    node::CManagedObject* o = Object();
    if (!o) return;
    int shelf = 0, slot = 0, port = 0, i4 = 0, i5 = 0, i6 = 0;
    o->GetIndices(shelf, slot, port, i4, i5, i6);
    int vpi = 0, vci = 0;
    if (auto selected = m_list->selectedItems(); !selected.isEmpty()) {
        node::CVirtualLink* link = static_cast<LinkItem*>(selected.front())->Link();
        // Only a link without a connection lends its VPI and VCI to the new one. If the first
        // selected row already has a connection, or nothing is selected, both stay 0. Further
        // selected rows are ignored.
        if (link && ParseId(selected.front()->text(0)) == 0) {
            vpi = link->GetInt(node::kLinkVpi);
            vci = link->GetInt(node::kLinkVci);
        }
    }
    if (GetPageHooks().newConnection) GetPageHooks().newConnection(shelf + 1, slot + 1, port + 1, vpi, vci);
}

// ---- Link option dialog ----------------------------------------------------------

CLinkOptionDlg::CLinkOptionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Link option dialog");
    setProperty("controlId", 156);
    auto* text = new QLabel("There is no connection attached to this link.  You can either delete the link or create "
                            "a new connection using this link.");
    text->setWordWrap(true);
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 40);
    auto* remove = new QPushButton("Delete Link");
    auto* create = new QPushButton("New Connection");
    auto* cancel = new QPushButton("Cancel");
    SetControlId(remove, kDeleteLink);
    SetControlId(create, kNewConnection);
    SetControlId(cancel, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {remove, create, cancel}) buttons->addWidget(b);
    auto* box = new QVBoxLayout(this);
    box->addWidget(text);
    box->addLayout(buttons);
    // The choice is kept in m_result because accept() alone would not tell the two buttons apart.
    // Cancel, like closing the dialog by Escape, leaves it at 0.
    connect(remove, &QPushButton::clicked, this, [this] { m_result = 1; accept(); });
    connect(create, &QPushButton::clicked, this, [this] { m_result = 2; accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- Link Config page ------------------------------------------------------------

CLinkConfigPage::CLinkConfigPage(node::CManagedObject* object) : CObjectPage(2007, object) {
    SetCaptionId(kIdsLinkConfig);
    // Laid out once to learn what the form needs at this font, then dropped;
    // Create builds it again.
    SetTemplateSize(MeasureForm(this, [this] { CLinkConfigPage::BuildControls(); }, QSize(420, 200)));
}

void CLinkConfigPage::BuildControls() {
    auto* ids = new QGroupBox("IDs");
    auto* idsGrid = new QGridLayout(ids);
    // Control ids are unique only within a page: 1052 is the VPI field here, the loopback result
    // on the OAM page and the VCI of end Z on the Connection page.
    m_vpiEdit = Control(1052, ReadOnlyEdit());
    m_vciEdit = Control(1068, ReadOnlyEdit());
    idsGrid->addWidget(new QLabel("VPI:"), 0, 0);
    idsGrid->addWidget(m_vpiEdit, 0, 1);
    idsGrid->addWidget(new QLabel("VCI:"), 1, 0);
    idsGrid->addWidget(m_vciEdit, 1, 1);

    // {code, id, caption, visible}
    struct Radio { int code; int id; const char* text; bool visible; };
    // Fills the radio array by code and the layout by table order, so the two orders are
    // independent: "Medium" has code 6 and goes into radios[5] but stands second on the form. The
    // table must list each code of its array once, because ShowValues uses every element without a
    // null test.
    auto group = [](const char* title, QRadioButton** radios, std::initializer_list<Radio> table, CLinkConfigPage* page) {
        auto* box = new QGroupBox(title);
        auto* layout = new QVBoxLayout(box);
        for (const Radio& r : table) {
            auto* button = page->Control(r.id, new QRadioButton(r.text));
            radios[r.code - 1] = button;
            layout->addWidget(button);
            // Comes after addWidget, which makes the button a child of the box. Showing a widget
            // that has no parent would open it as a window of its own.
            button->setVisible(r.visible);
            button->setEnabled(false);
        }
        // The page only displays these settings, so the box is disabled as well as each button in
        // it.
        box->setEnabled(false);
        return box;
    };
    auto* service = group("Class of Service", m_classRadios,
                          {{1, 1027, "Low", true}, {6, 1339, "Medium", true}, {3, 1029, "High", true},
                           {2, 1028, "CBR", false}, {5, 1032, "UBR-EPD", false}, {4, 1030, "ABR", false}}, this);
    auto* purpose = group("Purpose", m_purposeRadios,
                          {{3, 1025, "EOC Data", true}, {2, 1024, "UserData", true}, {5, 1031, "SigData", true},
                           {4, 1026, "InBand NM", true}, {1, 1023, "Other", false}}, this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(ids, 0, 0);
    grid->addWidget(service, 0, 1);
    grid->addWidget(purpose, 0, 2);
    grid->setRowStretch(1, 1);
}

void CLinkConfigPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    m_purpose = o->GetInt(node::kLinkPurpose);
    m_serviceClass = o->GetInt(node::kLinkServiceCategory);
    m_vpi = o->GetInt(node::kLinkVpi);
    m_vci = o->GetInt(node::kLinkVci);
}

void CLinkConfigPage::ShowValues() {
    // A code without a visible button (CBR, say) leaves the visible ones unchecked.
    auto check = [](QRadioButton* const* radios, int count, int code) {
        for (int i = 0; i < count; ++i) {
            // Qt does not let the checked button of an exclusive group be unchecked by itself, so
            // exclusiveness is lifted while the state is set. Without this an old choice would
            // remain when the new code has no visible button. Class 6 checks "Medium"; class 2
            // belongs to the hidden "CBR" and leaves none checked.
            radios[i]->setAutoExclusive(false);
            // isVisibleTo asks whether the button would show if its parent did. A plain isVisible
            // would be false while the page itself is hidden, and nothing would be checked then.
            radios[i]->setChecked(i == code - 1 && radios[i]->isVisibleTo(radios[i]->parentWidget()));
            radios[i]->setAutoExclusive(true);
        }
    };
    check(m_classRadios, 6, m_serviceClass);
    check(m_purposeRadios, 5, m_purpose);
    ShowTextInEdit(m_vpiEdit, QString::number(m_vpi));
    ShowTextInEdit(m_vciEdit, QString::number(m_vci));
    SetShown(true);
}

// ---- OAM Config page -------------------------------------------------------------

COamConfigPage::COamConfigPage(node::CManagedObject* object) : CObjectPage(2020, object) {
    SetCaptionId(kIdsOamConfig);
    // Laid out once to learn what the form needs at this font, then dropped;
    // Create builds it again.
    SetTemplateSize(MeasureForm(this, [this] { COamConfigPage::BuildControls(); }, QSize(420, 200)));
}

void COamConfigPage::BuildControls() {
    // The order of the items decides the codes, since OnCommand sends the position plus one.
    // Inserting an item in the middle would change the value sent for all those after it.
    auto group = [this](const char* title, QAbstractButton** radios, std::initializer_list<std::pair<int, const char*>> items) {
        auto* box = new QGroupBox(title);
        auto* layout = new QVBoxLayout(box);
        int i = 0;
        for (auto [id, text] : items) {
            radios[i] = Control(id, new QRadioButton(text));
            layout->addWidget(radios[i++]);
        }
        return box;
    };
    auto* oam = group("OAM Configuration", m_oamRadios, {{1056, "Enable"}, {1057, "Disable"}});
    auto* endPoint = group("End Point Configuration", m_endPointRadios,
                           {{1061, "None"}, {1062, "Both"}, {1021, "Segment"}, {1022, "End to End"}});
    auto* cellTypes = group("Loopback Cell Types", m_cellTypeRadios,
                            {{1058, "Undefined"}, {1059, "Segment"}, {1060, "End to End"}});
    // Hidden but kept in the array, so that "Segment" remains code 2 and "End to End" code 3.
    m_cellTypeRadios[0]->hide();
    auto* location = new QGroupBox("Location ID");
    auto* locationBox = new QVBoxLayout(location);
    m_locationEdit = Control(1051, new QLineEdit);
    LimitTyping(m_locationEdit, 16);
    locationBox->addWidget(m_locationEdit);
    auto* result = new QGroupBox("Loopback Result");
    auto* resultBox = new QVBoxLayout(result);
    m_resultEdit = Control(1052, ReadOnlyEdit());
    resultBox->addWidget(m_resultEdit);
    auto* activate = Control(1054, new QPushButton("Loopback Activate"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(oam, 0, 0);
    grid->addWidget(endPoint, 0, 1);
    grid->addWidget(cellTypes, 0, 2);
    grid->addWidget(location, 1, 0);
    grid->addWidget(result, 1, 1);
    grid->addWidget(activate, 1, 2, Qt::AlignBottom);
    grid->setRowStretch(2, 1);
}

void COamConfigPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    m_endPoint = o->GetInt(node::kLinkEndPointConfig);
    m_oam = o->GetInt(node::kLinkOamConfig);
    m_cellType = o->GetInt(node::kLinkLoopCellType);
    m_result = o->GetInt(node::kLinkOamPage);
    // While the page is dirty the location is left alone here and in ShowValues, so a refresh does
    // not wipe out what the user is typing. The other values are taken over in any case.
    if (!IsDirty()) m_location = o->GetString(node::kLinkDestinationId);
}

void COamConfigPage::ShowValues() {
    CheckRadioInGroup(m_oam, {m_oamRadios[0], m_oamRadios[1]});
    CheckRadioInGroup(m_endPoint, {m_endPointRadios[0], m_endPointRadios[1], m_endPointRadios[2], m_endPointRadios[3]});
    CheckRadioInGroup(m_cellType, {m_cellTypeRadios[0], m_cellTypeRadios[1], m_cellTypeRadios[2]});
    ShowTextInEdit(m_resultEdit, QString::fromStdString(LoopbackResultText(m_result)));
    if (!IsDirty()) ShowTextInEdit(m_locationEdit, QString::fromStdString(m_location));
    SetShown(true);
}

void COamConfigPage::OnCommand(int controlId, int code) {
    node::CManagedObject* o = Object();
    if (!o) return;
    if (code == notify::BnClicked) {
        // Ties each attribute to the member holding its last read value and to its buttons, so one
        // loop can serve all three groups. copy is a reference, so SendChoice is given the page's
        // own member and not a temporary.
        struct RadioGroup {
            std::uint32_t attribute;
            int& copy;
            std::span<QAbstractButton* const> buttons;
        };
        const RadioGroup groups[] = {
            {node::kLinkOamConfig, m_oam, std::span<QAbstractButton* const>(m_oamRadios)},
            {node::kLinkEndPointConfig, m_endPoint, std::span<QAbstractButton* const>(m_endPointRadios)},
            {node::kLinkLoopCellType, m_cellType, std::span<QAbstractButton* const>(m_cellTypeRadios)},
        };
        for (const RadioGroup& g : groups)
            for (std::size_t k = 0; k < g.buttons.size(); ++k)
                if (ControlId(g.buttons[k]) == controlId) SendChoice(g.attribute, static_cast<int>(k) + 1, g.copy, g.buttons);
        if (controlId == 1054) {
            DisableControls();
            o->QueueSetInt(node::kLinkLoopActivate, 2);
        }
        return;
    }
    // Reached only for notifications other than a click. The field's text is compared and sent
    // through SendTextOnLeave, which gets the notification code to decide by.
    if (controlId == 1051) SendTextOnLeave(code, m_locationEdit, m_location, node::kLinkDestinationId);
}

}  // namespace k71q::pages
