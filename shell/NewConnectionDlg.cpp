/*
 * Builds the form, keeps its lists in step with the node's shelves and cards, and drives one
 * creation at a time. A shelf choice refills the slot list and then the port list, and the port
 * step has the last word on whether Create is enabled. Create copies the controls into fields,
 * turns them into 1-based numbers and hands the dialog to a new connection. Until the posted IDOK
 * arrives, m_creating freezes those fields and keeps the dialog open. Success closes the dialog
 * and opens the connection's window; failure leaves the form up for another try.
 */
#include "shell/NewConnectionDlg.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <charconv>
#include <initializer_list>
#include <string>

#include "node/Card.h"
#include "node/Connection.h"
#include "node/NodeTypes.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/ConnectionPages.h"
#include "pages/TemplateLayout.h"
#include "platform/winmsg/Commands.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"

namespace k71q::shell {

namespace {

constexpr int kTemplateId = 2026;
// Dialog units of template 2026 at the system font.
constexpr int kTemplateWidth = 470, kTemplateHeight = 330;

// The list index is the 0-based position on the control shelf: a preset slot of 7 selects index 6,
// "MLA1". An STM node merges the first two entries, which moves the later ones down by one.
const char* const kControlSlots[] = {"NMP1", "NMP2", "MCP-A", "MCP-B", "Trunk", "Trunk", "MLA1", "MLA2", "MLA3",
                                     "MLA4", "MLA5", "MLA6", "MLA7", "MLA8", "MLA9", "MLA10", "MLA11", "MLA12"};

// Only the OC3/STM, DS3 and E3 line cards of an MLA position carry end A on the control shelf.
bool IsControlShelfLineCard(int type) {
    return type == node::kCardOc3l || type == node::kCardDs3l || type == node::kCardE3l;
}

template <typename W>
W* Control(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

// Index 0 is the control shelf and index k is line shelf k, so GetLineShelf takes the index less
// 1. The 1-based shelf number is the index plus 1: LCS1 is shelf 2.
QComboBox* ShelfCombo(int id) {
    auto* combo = Control(new QComboBox, id);
    combo->addItem("MCS");
    for (int k = 1; k <= 12; ++k) combo->addItem(QString("LCS%1").arg(k));
    return combo;
}

QComboBox* ControlSlotCombo(int id) {
    auto* combo = Control(new QComboBox, id);
    for (const char* name : kControlSlots) combo->addItem(name);
    return combo;
}

QLineEdit* NumberEdit(int id) {
    auto* edit = Control(new QLineEdit, id);
    // A number edit takes digits only, as the template's style does.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), edit));
    return edit;
}

// The validator still lets an edit be empty, so that case fails here. Its limit of nine digits
// keeps the largest typed value, 999999999, within an int.
bool ReadNumber(const QLineEdit* edit, int& value) {
    const std::string text = edit->text().trimmed().toStdString();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

int CheckedIndex(QRadioButton* const* buttons, int count) {
    for (int i = 0; i < count; ++i)
        if (buttons[i]->isChecked()) return i;
    return 0;
}

// An index outside the list clears the selection, so a preset that the list can't show never
// selects a wrong entry.
void SelectIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// One end of the connection; both ends share this shape and differ in their lists and ids.
QGroupBox* LinkGroup(const char* title, QComboBox* shelf, std::initializer_list<QWidget*> slotLists, QComboBox* port,
                     QLineEdit* vpi, QLineEdit* vci, QRadioButton** classes, const int (&classIds)[3]) {
    // Fills `classes` in the order Low, Medium, High; SetPriority and the signal connections rely
    // on these indexes. Each end's buttons have their own group box as parent, so checking one
    // clears only the others of that end.
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    pages::AddEndPointRows(grid, shelf, slotLists, port, vpi, vci);

    auto* service = new QGroupBox("Class of Service");
    auto* box = new QHBoxLayout(service);
    const char* const names[3] = {"Low", "Medium", "High"};
    for (int i = 0; i < 3; ++i) {
        classes[i] = Control(new QRadioButton(names[i]), classIds[i]);
        box->addWidget(classes[i]);
    }
    grid->addWidget(service, 5, 0, 1, 2);
    return group;
}

}  // namespace

CNewConnectionDlg::CNewConnectionDlg(int shelf, int slot, int port, int vpi, int vci, CMainFrame* frame,
                                     QWidget* parent)
    : QDialog(parent),
      node::CInputDialog(kTemplateId, frame ? frame->Handle() : winmsg::kNoWindow),
      m_frame(frame),
      m_shelfA(shelf - 1),
      m_slotA(slot - 1),
      m_controlSlot(slot - 1),
      m_portA(port - 1),
      m_vciA(vci),
      m_vpiA(vpi) {
    setWindowTitle("New Connection");
    setProperty("controlId", kTemplateId);
    // The binding gives the dialog the window handle to which the connection posts IDOK.
    // OnInitDialog comes last because it writes to the widgets that BuildControls creates.
    m_binding = std::make_unique<WindowBinding>(this);
    SetWindow(m_binding->Handle());
    BuildControls();
    OnInitDialog();
}

CNewConnectionDlg::~CNewConnectionDlg() {
    // The connection's late IDOK finds no window from here on.
    m_binding.reset();
    // The override cursor belongs to the application, not to this dialog, so the wait cursor would
    // outlive a dialog destroyed during a creation.
    if (m_creating) QApplication::restoreOverrideCursor();
}

QSize CNewConnectionDlg::TemplateSize() {
    return pages::DialogUnitsToPixels(kTemplateWidth, kTemplateHeight, QApplication::font());
}

void CNewConnectionDlg::BuildControls() {
    m_shelfCombo = ShelfCombo(newconn::ShelfA);
    m_slotCombo = Control(new QComboBox, newconn::SlotA);
    for (int k = 1; k <= 24; ++k) m_slotCombo->addItem(QString("LC%1").arg(k));
    m_controlSlotCombo = ControlSlotCombo(newconn::ControlSlotA);
    m_controlSlotCombo->hide();
    m_portCombo = Control(new QComboBox, newconn::PortA);
    for (int k = 1; k <= 8; ++k) m_portCombo->addItem(QString::number(k));
    m_vpiAEdit = NumberEdit(newconn::VpiA);
    m_vciAEdit = NumberEdit(newconn::VciA);
    // The two slot lists of end A share one place; the shelf decides which shows.
    auto* linkA = LinkGroup("Link A", m_shelfCombo, {m_slotCombo, m_controlSlotCombo}, m_portCombo, m_vpiAEdit,
                            m_vciAEdit, m_classA, {newconn::LowA, newconn::MediumA, newconn::HighA});

    // End Z is always the active trunk: only its VPI, VCI and class are chosen.
    m_shelfZCombo = ShelfCombo(newconn::ShelfZ);
    m_slotZCombo = ControlSlotCombo(newconn::SlotZ);
    m_portZCombo = Control(new QComboBox, newconn::PortZ);
    m_portZCombo->addItem("1");
    for (QComboBox* c : {m_shelfZCombo, m_slotZCombo, m_portZCombo}) c->setEnabled(false);
    m_vpiZEdit = NumberEdit(newconn::VpiZ);
    m_vciZEdit = NumberEdit(newconn::VciZ);
    auto* linkZ = LinkGroup("Link Z", m_shelfZCombo, {m_slotZCombo}, m_portZCombo, m_vpiZEdit, m_vciZEdit, m_classZ,
                            {newconn::LowZ, newconn::MediumZ, newconn::HighZ});

    auto* topology = new QGroupBox("Topology");
    auto* topologyBox = new QVBoxLayout(topology);
    // The button's index plus 1 is what GetTopology returns: Duplex 1, SimplexAZ 2, SimplexZA 3.
    // The administration buttons below work the same way, with Unlocked 1 and Locked 2, so the
    // order of both arrays matters.
    m_topologyRadios[0] = Control(new QRadioButton("Duplex"), newconn::Duplex);
    m_topologyRadios[1] = Control(new QRadioButton("SimplexAZ"), newconn::SimplexAZ);
    m_topologyRadios[2] = Control(new QRadioButton("SimplexZA"), newconn::SimplexZA);
    for (auto* r : m_topologyRadios) topologyBox->addWidget(r);

    auto* admin = new QGroupBox("Administration State");
    auto* adminBox = new QVBoxLayout(admin);
    m_adminRadios[0] = Control(new QRadioButton("Unlocked"), newconn::Unlocked);
    m_adminRadios[1] = Control(new QRadioButton("Locked"), newconn::Locked);
    for (auto* r : m_adminRadios) adminBox->addWidget(r);

    auto* general = new QGroupBox("General");
    auto* generalBox = new QVBoxLayout(general);
    m_vpCheck = Control(new QCheckBox("VP Connection"), newconn::VpConnection);
    m_epdCheck = Control(new QCheckBox("EPD Enable"), newconn::EpdEnable);
    generalBox->addWidget(m_vpCheck);
    generalBox->addWidget(m_epdCheck);

    m_createButton = Control(new QPushButton("Create"), newconn::Create);
    m_createButton->setDefault(true);
    m_cancelButton = Control(new QPushButton("Cancel"), newconn::Cancel);
    m_cancelButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_createButton);
    buttons->addWidget(m_cancelButton);
    // A screen too small for the form scrolls it; Create and Cancel stay in view.
    auto* grid = new QGridLayout(pages::AddScrollingForm(this, buttons));
    grid->addWidget(linkA, 0, 0);
    grid->addWidget(linkZ, 0, 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(topology);
    lower->addWidget(admin);
    lower->addWidget(general);
    grid->addLayout(lower, 1, 0, 1, 2);
    pages::SetTemplateMinimum(this, kTemplateWidth, kTemplateHeight);

    // `activated` fires only on a user's choice. The handlers clear and refill these lists
    // themselves, and with `currentIndexChanged` they would call each other again halfway through
    // a refill.
    connect(m_shelfCombo, &QComboBox::activated, this, [this] { OnShelfChange(); });
    connect(m_slotCombo, &QComboBox::activated, this, [this] { OnSlotChange(); });
    connect(m_controlSlotCombo, &QComboBox::activated, this, [this] { OnSlotChange(); });
    connect(m_createButton, &QPushButton::clicked, this, [this] { OnCreate(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &CNewConnectionDlg::reject);
    connect(m_vpCheck, &QCheckBox::clicked, this, [this] { OnVpConnection(); });
    connect(m_epdCheck, &QCheckBox::toggled, this, [this](bool on) { m_epd = on ? 1 : 2; });
    const int codes[3] = {kServiceLow, kServiceMedium, kServiceHigh};
    for (int i = 0; i < 3; ++i) {
        for (QRadioButton* r : {m_classA[i], m_classZ[i]})
            connect(r, &QRadioButton::toggled, this, [this, code = codes[i]](bool on) {
                if (on) SetPriority(code);
            });
    }
}

void CNewConnectionDlg::OnInitDialog() {
    // The data exchange into the controls.
    SelectIndex(m_shelfCombo, m_shelfA);
    SelectIndex(m_slotCombo, m_slotA);
    SelectIndex(m_controlSlotCombo, m_controlSlot);
    SelectIndex(m_portCombo, m_portA);
    m_vpiAEdit->setText(QString::number(m_vpiA));
    m_vciAEdit->setText(QString::number(m_vciA));
    SelectIndex(m_shelfZCombo, m_shelfZ);
    SelectIndex(m_slotZCombo, m_slotZ);
    SelectIndex(m_portZCombo, m_portZ);
    m_vpiZEdit->setText(QString::number(m_vpiZ));
    m_vciZEdit->setText(QString::number(m_vciZ));
    m_adminRadios[m_adminState]->setChecked(true);
    m_topologyRadios[m_topology]->setChecked(true);
    m_vpCheck->setChecked(m_vpConnection);

    // Checking Low fires `toggled`, but the priority fields already start as Low, so SetPriority
    // returns at once.
    m_classA[0]->setChecked(true);
    m_classZ[0]->setChecked(true);
    // Both removals take index 0 because the list moves up after the first. The list then has 17
    // entries, each later one an index lower: preset slot 7 gives m_controlSlot 6 and selects
    // index 5, still "MLA1".
    if (node::CSystem::GetSystem()->IsStmNode()) {
        m_controlSlotCombo->removeItem(0);
        m_controlSlotCombo->removeItem(0);
        m_controlSlotCombo->insertItem(0, "NMP");
        SelectIndex(m_controlSlotCombo, m_controlSlot - 1);
    }
    // Has to come last: it reads the controls back through GetData, and a number edit without text
    // would bring up the message box.
    OnShelfChange();
}

bool CNewConnectionDlg::GetData() {
    // While a creation runs the values stay as the connection took them.
    if (m_creating) return true;
    // The numbers go into locals first, so when one edit fails, no field has changed, and the
    // focus moves to that edit.
    int vpiA = 0, vciA = 0, vpiZ = 0, vciZ = 0;
    for (auto [edit, value] : {std::pair{m_vpiAEdit, &vpiA}, {m_vciAEdit, &vciA}, {m_vpiZEdit, &vpiZ}, {m_vciZEdit, &vciZ}}) {
        if (!ReadNumber(edit, *value)) {
            MessageBoxes::Show("Please enter an integer.", Buttons::Ok, this);
            edit->setFocus();
            return false;
        }
    }
    m_vpiA = vpiA;
    m_vciA = vciA;
    m_vpiZ = vpiZ;
    m_vciZ = vciZ;
    m_shelfA = m_shelfCombo->currentIndex();
    m_slotA = m_slotCombo->currentIndex();
    m_controlSlot = m_controlSlotCombo->currentIndex();
    m_portA = m_portCombo->currentIndex();
    m_shelfZ = m_shelfZCombo->currentIndex();
    m_slotZ = m_slotZCombo->currentIndex();
    m_portZ = m_portZCombo->currentIndex();
    m_adminState = CheckedIndex(m_adminRadios, 2);
    m_topology = CheckedIndex(m_topologyRadios, 3);
    m_vpConnection = m_vpCheck->isChecked();
    // On the control shelf the slot comes from the other list. For "MLA1" an STM node computes 5 +
    // 1 and other nodes 6 + 0, so m_slotA is 6 on both.
    if (m_shelfA == 0) {
        // The STM node's list has one NMP entry: the index + 1 is the position.
        m_slotA = m_controlSlot + (node::CSystem::GetSystem()->IsStmNode() ? 1 : 0);
    }
    return true;
}

void CNewConnectionDlg::OnShelfChange() {
    if (m_creating) return;
    // Taken before GetData overwrites m_shelfA with the new choice.
    const int previousShelf = m_shelfA;
    GetData();
    if (m_shelfA >= 1) {
        int n = 0;
        node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(m_shelfA - 1);
        if (shelf && shelf->GetExists()) n = shelf->GetSlotCount();
        m_slotCombo->setEnabled(n != 0);
        m_createButton->setEnabled(n != 0);
        // A shelf with n slots lists n - 1 line cards and the LSM last: 9 slots give LC1 to LC8
        // and LSM. The old index survives a move between line shelves if it still fits; coming
        // from the control shelf, the list starts at its first entry. An absent shelf has n = 0,
        // which empties the list.
        if (n != m_slotCombo->count()) {
            const int kept = previousShelf == 0 ? 0 : m_slotCombo->currentIndex();
            m_slotCombo->clear();
            for (int k = 1; k < n; ++k) m_slotCombo->addItem(QString("LC%1").arg(k));
            if (n > 0) m_slotCombo->addItem("LSM");
            m_slotCombo->setCurrentIndex(kept >= 0 && kept < n ? kept : (n > 0 ? 0 : -1));
        }
    }
    OnSlotChange();
}

void CNewConnectionDlg::OnSlotChange() {
    if (m_creating) return;
    GetData();
    node::CSystem* system = node::CSystem::GetSystem();
    node::CShelf* shelf = nullptr;
    if (m_shelfA == 0) {
        shelf = system->GetControlShelf();
        m_slotCombo->hide();
        m_controlSlotCombo->show();
    } else {
        shelf = system->GetLineShelf(m_shelfA - 1);
        m_controlSlotCombo->hide();
        m_slotCombo->show();
    }
    node::CCard* card = shelf && m_slotA >= 0 ? shelf->GetCard(m_slotA) : nullptr;
    // A line shelf accepts a card of any type, while the control shelf needs one of the line card
    // types. Another control shelf card still has its ports listed, but the list and Create stay
    // disabled.
    const bool qualifies = m_shelfA != 0 || (card && IsControlShelfLineCard(card->GetType()));
    const int kept = m_portCombo->currentIndex();
    const int ports = card ? card->GetPortCount() : 0;
    m_portCombo->clear();
    for (int k = 1; k <= ports; ++k) m_portCombo->addItem(QString::number(k));
    // Keeps the chosen port if the new card has it: port 6 (index 5) falls back to port 1 on a
    // card with 4 ports, and to no selection without a card.
    m_portCombo->setCurrentIndex(kept >= 0 && kept < ports ? kept : (ports > 0 ? 0 : -1));
    const bool enable = ports != 0 && qualifies;
    m_portCombo->setEnabled(enable);
    m_createButton->setEnabled(enable);
}

// Both ends share one class, so a click at either end checks the matching button at the other. The
// fields are set before the buttons because setChecked comes back here through `toggled`, and the
// equality test then ends the recursion.
void CNewConnectionDlg::SetPriority(int value) {
    if (value == m_priorityA) return;
    m_priorityA = m_priorityZ = value;
    const int index = value == kServiceLow ? 0 : value == kServiceMedium ? 1 : 2;
    m_classA[index]->setChecked(true);
    m_classZ[index]->setChecked(true);
}

// Unticking enables the VCI edits again but leaves their "0", which OnCreate refuses until the
// user types another value.
void CNewConnectionDlg::OnVpConnection() {
    const bool vp = m_vpCheck->isChecked();
    if (vp) {
        m_vciAEdit->setText("0");
        m_vciZEdit->setText("0");
    }
    m_vciAEdit->setEnabled(!vp);
    m_vciZEdit->setEnabled(!vp);
}

void CNewConnectionDlg::SetCreating(bool creating) {
    // Each override cursor set needs exactly one restore; this test keeps repeated calls from
    // unbalancing them.
    if (creating == m_creating) return;
    m_creating = creating;
    if (creating) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
    m_createButton->setEnabled(!creating);
    m_cancelButton->setEnabled(!creating);
}

void CNewConnectionDlg::OnCreate() {
    if (m_creating || !m_createButton->isEnabled()) return;
    if (!GetData()) return;
    if (!m_vpConnection && (m_vciA == 0 || m_vciZ == 0)) {
        MessageBoxes::Show("VCI cannot be 0\n", Buttons::Ok, this);
        return;
    }
    // Comes before the fields change and the connection starts: OnOK ignores an IDOK unless
    // m_creating is set, and GetData would otherwise put the 0-based indexes back.
    SetCreating(true);
    if (!GetResult() && GetCreatingObject()) SetCreatingObject(nullptr);
    SetResult(false);
    auto connection = node::MakeObject<node::CConnection>(node::CSystem::GetSystem(), 0u, false);
    SetCreatingObject(node::ObjectRef(connection.get()));

    // From here the fields are 1-based. After a failed creation the next GetData reads the 0-based
    // indexes from the controls again, so the increments don't add up.
    ++m_shelfA;
    ++m_slotA;
    ++m_portA;
    // Only the interface index shifts control shelf slots by 2: "MLA1" is slot 7 for GetSlotA but
    // is encoded as 9. LC3 on LCS1 is encoded as shelf 2, slot 3.
    m_ifIndexA = node::CManagedObject::EncodeIfIndex(m_shelfA, m_shelfA == 1 ? m_slotA + 2 : m_slotA, m_portA);
    ++m_shelfZ;
    ++m_slotZ;
    ++m_portZ;
    m_ifIndexZ = node::CManagedObject::EncodeIfIndex(1, 5, 1);
    // Matches the slot encoded in m_ifIndexZ; the increment alone would leave 6, from list index
    // 5.
    m_slotZ = 5;
    // Posts IDOK when the transaction ends, or at once when it cannot run.
    connection->StartCreate(*this, false);
}

void CNewConnectionDlg::OnOK() {
    if (!m_creating) return;
    SetCreating(false);
    // This local reference keeps the connection alive once the dialog drops its own on the next
    // line.
    node::ObjectRef connection = GetCreatingObject();
    SetCreatingObject(nullptr);
    if (!GetResult()) return;  // the connection reported why in the error list
    m_created = connection;
    accept();
    auto* row = dynamic_cast<node::CConnection*>(connection.get());
    if (!m_frame || !row) return;
    // The window finds the connection by its key, as the node holds it now.
    node::ObjectRef shown = node::CSystem::GetSystem()->FindConnection(static_cast<int>(row->GetKey()));
    if (shown) OpenObjectWindow(*m_frame, std::move(shown));
}

void CNewConnectionDlg::reject() {
    // Cancel is disabled while the connection is being created.
    if (m_creating) return;
    QDialog::reject();
}

void CNewConnectionDlg::closeEvent(QCloseEvent* event) {
    if (m_creating) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool CNewConnectionDlg::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        // The low 16 bits of wParam hold the command id. Other posted messages end here without
        // effect.
        if (m.message == winmsg::WM_COMMAND && (m.wParam & 0xFFFF) == winmsg::IDOK) OnOK();
        return true;
    }
    return QDialog::event(e);
}

node::ObjectRef RunNewConnectionDlg(CMainFrame* frame, int shelf, int slot, int port, int vpi, int vci) {
    // The result of exec isn't needed: Created stays null unless OnOK saw a successful creation.
    CNewConnectionDlg dialog(shelf, slot, port, vpi, vci, frame, frame);
    dialog.exec();
    return dialog.Created();
}

}  // namespace k71q::shell
