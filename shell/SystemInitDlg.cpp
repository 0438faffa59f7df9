/*
 * Lets the user edit the node's addresses and create its in-band connection in one modal dialog.
 * The constructor copies the node's values into members, builds the controls and fills them;
 * GetData brings the edits back into the members, and accept queues what the user changed.
 * Creating a connection runs beside the dialog: OnCreateConn hands the dialog to the connection
 * and locks the form, and the posted IDOK passes through event() to OnCreateDone, which unlocks
 * it. The m_creating flag guards that whole span, so each way of closing the dialog tests it.
 */
#include "shell/SystemInitDlg.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "node/Connection.h"
#include "node/NodeObjects.h"
#include "node/System.h"
#include "pages/ObjectPage.h"
#include "pages/TemplateLayout.h"
#include "platform/winmsg/Commands.h"
#include "shell/Dialogs.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/TrapDestinationsDlg.h"

namespace k71q::shell {

namespace {

constexpr int kTemplateId = 2027;
// Dialog units of template 2027.
constexpr int kTemplateWidth = 330, kTemplateHeight = 230;
constexpr std::uint32_t kSntpMode = 4017, kSystemNameId = 2001, kInbandConnection = 40003;
// Positions in kSystemAddresses, not attribute numbers: accept compares them with its loop index,
// so they have to follow the table when its order changes.
constexpr std::size_t kInbandAddress = 7, kInbandMask = 8;

// Returns the widget it tags, so that creating a control and giving it its dialog id fit in one
// expression.
template <typename W>
W* Control(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

// The attribute has to be in the table; one that is not gives 0, the index of the first row.
std::size_t IndexOf(std::uint32_t attribute) {
    for (std::size_t i = 0; i < kSystemAddresses.size(); ++i)
        if (kSystemAddresses[i].attribute == attribute) return i;
    return 0;
}

}  // namespace

// The input dialog base starts without a window because the binding needs the finished QDialog;
// SetWindow supplies the handle as soon as there is one.
CSystemInitDlg::CSystemInitDlg(CMainFrame* frame, QWidget* parent)
    : QDialog(parent), node::CInputDialog(kTemplateId, winmsg::kNoWindow), m_frame(frame) {
    setWindowTitle("System Initialization");
    setProperty("controlId", kTemplateId);
    m_binding = std::make_unique<WindowBinding>(this);
    SetWindow(m_binding->Handle());

    // The fields from the node's current values.
    node::CSystem* system = node::CSystem::GetSystem();
    node::CInbandManagement& inband = system->Inband();
    for (std::size_t i = 0; i < kSystemAddresses.size(); ++i) {
        // The table decides which object holds an address: the in-band management or the system
        // itself. accept makes the same choice when it compares.
        node::CManagedObject& object = kSystemAddresses[i].inband ? static_cast<node::CManagedObject&>(inband) : *system;
        Octets& f = m_fields[i];
        object.GetIpAddress(kSystemAddresses[i].attribute, f[0], f[1], f[2], f[3]);
    }
    // Kept unchanged as what the user was shown, while GetData overwrites m_fields. accept needs
    // both to tell an edit from a change on the node.
    m_shown = m_fields;
    m_vpi = inband.GetConnectionValue34007();
    m_vci = inband.GetConnectionValue34008();
    m_connId = inband.GetInt(kInbandConnection);
    // The node counts the modes from 1 and the dialog from 0: a node value of 2 selects the second
    // button, and accept adds the one back.
    m_sntpMode = m_shownSntpMode = system->GetInt(kSntpMode) - 1;
    m_systemName = system->GetString(kSystemNameId);

    BuildControls();
    OnInitDialog();
}

CSystemInitDlg::~CSystemInitDlg() {
    // The connection's late IDOK finds no window from here on.
    m_binding.reset();
    // The override cursor belongs to the whole application, so closing down in mid-creation would
    // otherwise leave the wait cursor everywhere.
    if (m_creating) QApplication::restoreOverrideCursor();
}

// Builds and connects the controls but puts no node values in them; OnInitDialog does that next
// and relies on each edit being there.
void CSystemInitDlg::BuildControls() {
    auto octetRow = [this](std::size_t address) {
        auto* row = new QHBoxLayout;
        for (std::size_t k = 0; k < 4; ++k) {
            auto* edit = new COctetEdit(kSystemAddresses[address].edits[k]);
            m_edits[address][k] = edit;
            // The filter lets eventFilter see the edit lose the focus.
            edit->installEventFilter(this);
            row->addWidget(edit);
            if (k < 3) row->addWidget(new QLabel("."));
        }
        row->addStretch();
        return row;
    };
    auto label = [](const char* text, int id = -1) {
        auto* l = new QLabel(text);
        if (id >= 0) l->setProperty("controlId", id);
        return l;
    };
    auto addressRows = [&](QGridLayout* grid, int row, const char* caption, std::size_t address, int labelId = -1) {
        grid->addWidget(label(caption, labelId), row, 0);
        grid->addLayout(octetRow(address), row, 1);
    };

    // NMP slot 4: in-band management, Ethernet and gateway.
    m_nmp2Group = Control(new QGroupBox("NMP Slot 4"), sysinit::Nmp2Group);
    auto* nmp2 = new QVBoxLayout(m_nmp2Group);
    auto* inbandGroup = new QGroupBox("In Band Management");
    auto* inbandGrid = new QGridLayout(inbandGroup);
    addressRows(inbandGrid, 0, "IP Address", IndexOf(40001));
    addressRows(inbandGrid, 1, "IP Mask", IndexOf(40002));
    // As wide as their numbers: wider edits would push the right-hand column off a large-font screen.
    m_vpiEdit = new CNumberEdit(sysinit::Vpi, 9);
    m_vciEdit = new CNumberEdit(sysinit::Vci, 9);
    m_connIdEdit = new CNumberEdit(sysinit::ConnId, 10);
    // Display only: the number comes from the node or from a finished creation.
    m_connIdEdit->setEnabled(false);
    for (QLineEdit* e : {m_vpiEdit, m_vciEdit}) e->installEventFilter(this);
    auto* connRow = new QHBoxLayout;
    connRow->addWidget(label("VPI"));
    connRow->addWidget(m_vpiEdit);
    connRow->addWidget(label("VCI"));
    connRow->addWidget(m_vciEdit);
    connRow->addWidget(label("Conn ID"));
    connRow->addWidget(m_connIdEdit);
    inbandGrid->addLayout(connRow, 2, 0, 1, 2);
    m_createButton = Control(new QPushButton("Create Conn"), sysinit::CreateConn);
    // Focus on this button must not take the default role from OK, or Enter would start a
    // creation.
    m_createButton->setAutoDefault(false);
    auto* createRow = new QHBoxLayout;
    createRow->addStretch();
    createRow->addWidget(m_createButton);
    inbandGrid->addLayout(createRow, 3, 0, 1, 2);
    nmp2->addWidget(inbandGroup);
    auto* ethernet2 = new QGroupBox("Ethernet");
    auto* ethernet2Grid = new QGridLayout(ethernet2);
    addressRows(ethernet2Grid, 0, "IP Address", IndexOf(4006));
    addressRows(ethernet2Grid, 1, "IP Mask", IndexOf(4007));
    nmp2->addWidget(ethernet2);
    auto* gateway2 = new QGroupBox("Gateway");
    auto* gateway2Grid = new QGridLayout(gateway2);
    addressRows(gateway2Grid, 0, "IP Address", IndexOf(4009));
    nmp2->addWidget(gateway2);
    nmp2->addStretch();

    // NMP slot 3: Ethernet and gateway; then the SNTP server.
    auto* nmp1Group = Control(new QGroupBox("NMP Slot 3"), sysinit::Nmp1Group);
    auto* nmp1 = new QVBoxLayout(nmp1Group);
    auto* ethernet1 = Control(new QGroupBox("Ethernet"), sysinit::Nmp1Ethernet);
    auto* ethernet1Grid = new QGridLayout(ethernet1);
    addressRows(ethernet1Grid, 0, "IP Address", IndexOf(4003), sysinit::Nmp1IpLabel);
    addressRows(ethernet1Grid, 1, "IP Mask", IndexOf(4005), sysinit::Nmp1MaskLabel);
    nmp1->addWidget(ethernet1);
    auto* gateway1 = Control(new QGroupBox("Gateway"), sysinit::Nmp1Gateway);
    auto* gateway1Grid = new QGridLayout(gateway1);
    addressRows(gateway1Grid, 0, "IP Address", IndexOf(4008), sysinit::Nmp1GatewayLabel);
    nmp1->addWidget(gateway1);

    auto* sntp = new QGroupBox("SNTP Server");
    auto* sntpGrid = new QGridLayout(sntp);
    addressRows(sntpGrid, 0, "IP Address", IndexOf(4016));
    auto* modeBox = new QHBoxLayout;
    modeBox->addWidget(label("Mode:"));
    m_sntpModes[0] = Control(new QRadioButton("Broadcast"), sysinit::SntpBroadcast);
    m_sntpModes[1] = Control(new QRadioButton("Request/Response"), sysinit::SntpRequest);
    for (QRadioButton* r : m_sntpModes) {
        // Disabled buttons still show which mode the node uses.
        r->setEnabled(false);
        modeBox->addWidget(r);
    }
    modeBox->addStretch();
    sntpGrid->addLayout(modeBox, 1, 0, 1, 2);
    for (COctetEdit* e : m_edits[IndexOf(4016)]) e->setEnabled(false);

    auto* right = new QVBoxLayout;
    right->addWidget(nmp1Group);
    right->addWidget(sntp);
    right->addStretch();

    // The node's name is exchanged but never sent.
    auto* nameGroup = new QGroupBox("System Name");
    auto* nameBox = new QHBoxLayout(nameGroup);
    m_nameEdit = Control(new QLineEdit, sysinit::SystemName);
    nameBox->addWidget(m_nameEdit);
    nameGroup->hide();

    m_okButton = Control(new QPushButton("OK"), sysinit::Ok);
    m_okButton->setDefault(true);
    m_cancelButton = Control(new QPushButton("Cancel"), sysinit::Cancel);
    m_cancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    // A screen too small for the form scrolls it; OK and Cancel stay in view.
    auto* grid = new QGridLayout(pages::AddScrollingForm(this, buttons));
    grid->addWidget(m_nmp2Group, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->addWidget(nameGroup, 1, 0, 1, 2);

    // Tab order as the form reads: the in-band side, NMP slot 4, NMP slot 3, SNTP.
    std::vector<QWidget*> order;
    auto octetsOf = [&](std::uint32_t attribute) {
        for (COctetEdit* e : m_edits[IndexOf(attribute)]) order.push_back(e);
    };
    octetsOf(40001);
    octetsOf(40002);
    order.insert(order.end(), {m_vpiEdit, m_vciEdit, m_createButton});
    for (std::uint32_t attribute : {4006u, 4007u, 4009u, 4003u, 4005u, 4008u, 4016u}) octetsOf(attribute);
    order.insert(order.end(), {m_sntpModes[0], m_sntpModes[1], m_okButton, m_cancelButton});
    // Chains neighbours pairwise. It runs after the layouts have taken the widgets in, because
    // setTabOrder needs both in the same window.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // Each edit's handler carries its row and octet by value, so one function serves all of them
    // and knows which edit comes next.
    for (std::size_t a = 0; a < kSystemAddresses.size(); ++a)
        for (std::size_t k = 0; k < 4; ++k)
            connect(m_edits[a][k], &QLineEdit::textChanged, this, [this, a, k] { OnOctetChange(a, k); });
    connect(m_createButton, &QPushButton::clicked, this, [this] { OnCreateConn(); });
    connect(m_okButton, &QPushButton::clicked, this, &CSystemInitDlg::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &CSystemInitDlg::reject);
}

void CSystemInitDlg::OnInitDialog() {
    // The data exchange into the controls; the stored values never advance the focus.
    for (std::size_t a = 0; a < kSystemAddresses.size(); ++a)
        for (std::size_t k = 0; k < 4; ++k) m_edits[a][k]->setText(QString::number(m_fields[a][k]));
    m_vpiEdit->setText(QString::number(m_vpi));
    m_vciEdit->setText(QString::number(m_vci));
    m_connIdEdit->setText(QString::number(m_connId));
    pages::CheckRadioInGroup(m_sntpMode + 1, {m_sntpModes[0], m_sntpModes[1]});
    m_nameEdit->setText(QString::fromStdString(m_systemName));

    // A nonzero id means the connection exists. Its VPI and VCI are then fixed here, and the
    // button opens the connection instead of creating one.
    const bool exists = m_connId != 0;
    m_vpiEdit->setEnabled(!exists);
    m_vciEdit->setEnabled(!exists);
    m_createButton->setText(exists ? "Edit Conn" : "Create Conn");

    if (node::CSystem::GetSystem()->IsStmNode()) {
        // One NMP card: only its side shows.
        m_nmp2Group->setTitle("NMP");
        for (int id : {sysinit::Nmp1Group, sysinit::Nmp1Ethernet, sysinit::Nmp1Gateway, sysinit::Nmp1IpLabel,
                       sysinit::Nmp1MaskLabel, sysinit::Nmp1GatewayLabel})
            if (QWidget* w = FindControl(this, id)) w->hide();
        // GetData still reads these hidden edits. They keep the values loaded above, so accept
        // finds them untouched and sends nothing for them.
        for (std::uint32_t attribute : {4003u, 4005u, 4008u})
            for (COctetEdit* e : m_edits[IndexOf(attribute)]) e->hide();
    }
    pages::SetTemplateMinimum(this, kTemplateWidth, kTemplateHeight);
}

// Reads every edit into locals first and stores them together at the end, so one unreadable number
// leaves the members as they were. False tells the caller to stop and keep the dialog open.
bool CSystemInitDlg::GetData() {
    // While a creation runs the fields stay as the connection took them.
    if (m_creating) return true;
    std::array<Octets, kSystemAddresses.size()> fields{};
    for (std::size_t a = 0; a < kSystemAddresses.size(); ++a) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::optional<int> value = ReadEditNumber(m_edits[a][k], true, this);
            if (!value) return false;
            fields[a][k] = *value;
        }
    }
    std::optional<int> vpi = ReadEditNumber(m_vpiEdit, false, this);
    if (!vpi) return false;
    std::optional<int> vci = ReadEditNumber(m_vciEdit, false, this);
    if (!vci) return false;
    m_fields = fields;
    m_vpi = *vpi;
    m_vci = *vci;
    // With neither button checked the mode stays as it was.
    for (int i = 0; i < 2; ++i)
        if (m_sntpModes[i]->isChecked()) m_sntpMode = i;
    m_systemName = m_nameEdit->text().toStdString();
    return true;
}

// Moves on once an octet has three characters. The last digit is compared with the stored value so
// that filling in the dialog does not move the focus: loading 192 stays put, typing 255 over it
// advances, and typing 172 over it stays because the last digit is the same.
void CSystemInitDlg::OnOctetChange(std::size_t address, std::size_t octet) {
    const QString stored = QString::number(m_fields[address][octet]);
    const QString text = m_edits[address][octet]->text();
    if (text.size() != 3) return;
    if (stored.size() == 3 && stored[2] == text[2]) return;
    if (octet < 3) {
        m_edits[address][octet + 1]->setFocus(Qt::TabFocusReason);
        return;
    }
    // The next control of the dialog, as the tab order has it.
    QWidget* next = m_edits[address][octet]->nextInFocusChain();
    while (next && next != m_edits[address][octet] &&
           !(next->isEnabled() && next->isVisibleTo(this) && (next->focusPolicy() & Qt::TabFocus) && isAncestorOf(next)))
        next = next->nextInFocusChain();
    if (next) next->setFocus(Qt::TabFocusReason);
}

bool CSystemInitDlg::eventFilter(QObject* watched, QEvent* event) {
    // An edit left empty shows 0.
    if (event->type() == QEvent::FocusOut)
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->text().isEmpty()) edit->setText("0");
    // The event is passed on, so the edit still handles losing the focus. The "0" set above is a
    // single character and does not make OnOctetChange advance.
    return QDialog::eventFilter(watched, event);
}

// Override cursors stack, so the early return for an unchanged state keeps each set paired with
// one restore.
void CSystemInitDlg::SetCreating(bool creating) {
    if (creating == m_creating) return;
    m_creating = creating;
    if (creating) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
    // Nothing the connection reads may change until its IDOK.
    for (std::size_t a = 0; a < kSystemAddresses.size(); ++a)
        for (COctetEdit* e : m_edits[a]) e->setEnabled(!creating && !kSystemAddresses[a].readOnly);
    // Unlocking depends on m_connId, so OnCreateDone stores the new id before it calls this; in
    // the other order both edits would open again for an existing connection.
    m_vpiEdit->setEnabled(!creating && m_connId == 0);
    m_vciEdit->setEnabled(!creating && m_connId == 0);
    for (QPushButton* b : {m_okButton, m_cancelButton, m_createButton}) b->setEnabled(!creating);
}

void CSystemInitDlg::OnCreateConn() {
    if (m_creating) return;
    if (m_connId != 0) {
        ShowConnection();
        return;
    }
    if (!GetData()) return;
    // Checked after GetData, which has just stored the typed number, and before the form is
    // locked, so the user can correct it at once.
    if (m_vci == 0) {
        MessageBoxes::Show("VCI cannot be 0\n", Buttons::Ok, this);
        return;
    }
    // The flag has to be up before StartCreate, since event() drops an IDOK that arrives while it
    // is down.
    SetCreating(true);
    // Lets go of an object left from an earlier attempt and clears the result, so OnCreateDone
    // cannot take an old success for this one.
    if (!GetResult() && GetCreatingObject()) SetCreatingObject(nullptr);
    SetResult(false);
    node::CSystem* system = node::CSystem::GetSystem();
    auto connection = node::MakeObject<node::CConnection>(system, 0u, true);
    // The dialog keeps the object, because OnCreateDone reads its key long after this function has
    // returned.
    SetCreatingObject(node::ObjectRef(connection.get()));
    m_ifIndexZ = node::CManagedObject::EncodeIfIndex(1, 5, 1);
    // Posts IDOK when the transaction ends, or at once when it cannot run.
    connection->StartCreate(*this, true);
}

// Runs after success and failure alike: both release the object, unlock the form and ask the
// system for a refresh.
void CSystemInitDlg::OnCreateDone() {
    // This reference keeps the connection alive past SetCreatingObject(nullptr).
    node::ObjectRef connection = GetCreatingObject();
    // A failed creation leaves the dialog as it was; the connection said why in the error list.
    if (GetResult()) {
        auto* row = dynamic_cast<node::CConnection*>(connection.get());
        const int key = row ? static_cast<int>(row->GetKey()) : 0;
        // Key 0 means no connection here, so the button goes on offering to create one.
        if (key != 0) {
            m_connId = key;
            m_connIdEdit->setText(QString::number(key));
            m_createButton->setText("Edit Conn");
        }
    }
    SetCreatingObject(nullptr);
    SetCreating(false);
    node::CSystem* system = node::CSystem::GetSystem();
    system->SetInbandPending();
    system->QueueRefresh();
}

// Asks the in-band management first and then looks the id up in the system; if neither knows the
// connection, no window opens.
void CSystemInitDlg::ShowConnection() {
    if (!m_frame) return;
    node::CSystem* system = node::CSystem::GetSystem();
    node::ObjectRef connection = system->Inband().GetConnection();
    // Right after Create Conn the node's in-band settings are not read again yet: the id shown names it.
    if (!connection && m_connId != 0) connection = system->FindConnection(m_connId);
    if (connection) OpenObjectWindow(*m_frame, std::move(connection));
}

// Compares with the node as it is now, not as it was when the dialog opened, and sends all the
// changes as one list.
void CSystemInitDlg::accept() {
    if (m_creating) return;
    if (!GetData()) return;
    node::CSystem* system = node::CSystem::GetSystem();
    node::CInbandManagement& inband = system->Inband();
    std::vector<node::SetItem> items;
    bool inbandChanged = false;
    for (std::size_t a = 0; a < kSystemAddresses.size(); ++a) {
        const SystemAddress& address = kSystemAddresses[a];
        node::CManagedObject& object = address.inband ? static_cast<node::CManagedObject&>(inband) : *system;
        Octets now{};
        object.GetIpAddress(address.attribute, now[0], now[1], now[2], now[3]);
        const Octets& f = m_fields[a];
        // An untouched field would undo a change made on the node meanwhile.
        if (f != now && f != m_shown[a]) {
            items.push_back(node::SetItem::Ip(address.attribute, static_cast<std::uint8_t>(f[0]),
                                              static_cast<std::uint8_t>(f[1]), static_cast<std::uint8_t>(f[2]),
                                              static_cast<std::uint8_t>(f[3])));
            if (a == kInbandAddress || a == kInbandMask) inbandChanged = true;
        }
        // Tested in the pass for 4016, so the mode follows its server's address in the list. The
        // same two comparisons apply as for the addresses.
        if (address.attribute == 4016 && m_sntpMode != system->GetInt(kSntpMode) - 1 && m_sntpMode != m_shownSntpMode)
            items.push_back(node::SetItem::Integer(kSntpMode, m_sntpMode + 1));
    }
    // Just the in-band address or mask calls for this mark, which is set before the items are
    // queued.
    if (inbandChanged) system->SetInbandPending();
    if (!items.empty()) system->QueueSetItems(std::move(items));
    QDialog::accept();
}

// Escape also calls this, whatever the state of the Cancel button, so the flag has to be tested
// here.
void CSystemInitDlg::reject() {
    // Cancel is disabled while the connection is being created.
    if (m_creating) return;
    QDialog::reject();
}

void CSystemInitDlg::closeEvent(QCloseEvent* event) {
    if (m_creating) {
        // Ignoring the event keeps the window open when it is closed from its title bar.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool CSystemInitDlg::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        // Only the connection posts IDOK; one arriving later sends nothing.
        if (m.message == winmsg::WM_COMMAND && (m.wParam & 0xFFFF) == winmsg::IDOK && m_creating) OnCreateDone();
        // Window messages end here whether or not they were acted on; QDialog does not see them.
        return true;
    }
    return QDialog::event(e);
}

void RunSystemInitDlg(CMainFrame* frame) {
    // No parent of its own: the main window owns it, as it owns every dialog
    // without one, so the terminal stays the foreground application.
    CSystemInitDlg dialog(frame, frame);
    // Blocks until the dialog closes. The result is not needed, because accept has queued the
    // changes by then.
    dialog.exec();
}

}  // namespace k71q::shell
