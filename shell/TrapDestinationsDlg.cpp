/*
 * Lists the trap destinations held by the node and lets the user add, change or delete one, each
 * step in a modal dialog. RunEditTrapDestinations installs a factory and asks the manager to open
 * the list. The runner that the factory returns queues a read before it enters the modal loop, and
 * the message that ends the read fills the list. The edit dialog writes straight to the chosen
 * entry by queued SETs and then flags its caller, so the list shows a change only after reading
 * the table again. List rows refer to entries by their table index, not by their position on
 * screen.
 */
#include "shell/TrapDestinationsDlg.h"

#include <QtCore/QPointer>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <string>

#include "node/System.h"
#include "pages/ObjectPage.h"
#include "pages/TemplateLayout.h"
#include "platform/winmsg/Commands.h"
#include "shell/MainFrame.h"

namespace k71q::shell {

namespace {

constexpr int kListTemplate = 180, kEditTemplate = 181;
// Dialog units of the two templates.
constexpr int kListWidth = 250, kListHeight = 110;
constexpr int kEditWidth = 200, kEditHeight = 120;
// Carries the entry's table index as text, so that a clicked row can be traced back to its entry;
// OnClick reads it.
constexpr int kHiddenColumn = 3;

// Returns the pointer it was given with its own type, so a widget can be created, tagged and
// assigned in one expression.
template <typename W>
W* Control(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

// A code that is neither of the two known interfaces still gets a visible text instead of an empty
// cell.
QString InterfaceText(int code) {
    if (code == node::kTrapOverEthernet) return "Ethernet";
    if (code == node::kTrapOverInband) return "InBand";
    return "UNK";
}

}  // namespace

// --- octet edits ------------------------------------------------------------

CNumberEdit::CNumberEdit(int id, int digits, QWidget* parent) : QLineEdit(parent), m_digits(digits) {
    setProperty("controlId", id);
    // Digits only, so no sign can be typed, and at most nine of them: 999999999 still fits a
    // 32-bit int. The pattern also accepts an empty edit, which ReadEditNumber refuses later.
    setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), this));
}

QSize CNumberEdit::sizeHint() const {
    // The digits and the caret, inside the frame and text margins.
    const QFontMetrics fm(font());
    const QMargins m = textMargins();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // One digit more than the edit is meant to hold is measured, which leaves room for the caret:
    // three digits are measured as "0000".
    const int width = fm.horizontalAdvance(QString(m_digits + 1, QLatin1Char('0'))) + m.left() + m.right() + frame + 4;
    return {width, QLineEdit::sizeHint().height()};
}

// Returns the number, or nullopt after a message box. On a refusal the edit has the focus with its
// text selected, so the next key replaces the bad value; the caller only has to stop.
std::optional<int> ReadEditNumber(QLineEdit* edit, bool octetRange, QWidget* owner) {
    const std::string text = edit->text().trimmed().toStdString();
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12a" parses as 12 but stops before the end, so it is
    // refused. Empty text and a value too large for int fail here as well.
    const bool number = !text.empty() && ec == std::errc() && end == text.data() + text.size();
    const char* complaint = nullptr;
    if (!number) complaint = kEnterInteger;
    // Only the low byte would reach the node: 300 would set 44.
    else if (octetRange && (value < 0 || value > 255)) complaint = kOctetRange;
    if (complaint) {
        MessageBoxes::Show(complaint, Buttons::Ok, owner);
        edit->setFocus();
        edit->selectAll();
        return std::nullopt;
    }
    return value;
}

// --- list dialog ------------------------------------------------------------

CTrapDestinationsDlg::CTrapDestinationsDlg(node::CTrapDestinationManager& manager, QWidget* parent)
    : QDialog(parent), m_manager(manager) {
    setWindowTitle("Edit Trap Destinations");
    setProperty("controlId", kListTemplate);
    m_binding = std::make_unique<WindowBinding>(this);

    m_list = Control(new QTreeWidget, trapdlg::List);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({"IP Address", "I/F", "Community", ""});
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnHidden(kHiddenColumn, true);

    m_okButton = Control(new QPushButton("OK"), trapdlg::Ok);
    m_okButton->setDefault(true);
    m_addButton = Control(new QPushButton("Add"), trapdlg::Add);
    m_editButton = Control(new QPushButton("Edit"), trapdlg::Edit);
    m_refreshButton = Control(new QPushButton("Refresh"), trapdlg::Refresh);
    // Without this, whichever of these buttons had the focus would take the Enter key; now Enter
    // goes to the default button, OK.
    for (QPushButton* b : {m_addButton, m_editButton, m_refreshButton}) b->setAutoDefault(false);

    // The widgets are created without a parent; adding them to this layout makes the dialog their
    // owner.
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 5, 1);
    grid->addWidget(m_okButton, 0, 1);
    grid->addWidget(m_addButton, 1, 1);
    grid->addWidget(m_editButton, 2, 1);
    grid->addWidget(m_refreshButton, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    pages::SetTemplateMinimum(this, kListWidth, kListHeight);

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_addButton, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_editButton, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnClick(item); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDblClk(item); });
}

CTrapDestinationsDlg::~CTrapDestinationsDlg() {
    // The manager's late 1475 finds no window from here on.
    m_binding.reset();
}

// Called once from outside, after construction and before the modal loop. The list stays disabled
// until FillList runs, and Edit until a row is clicked.
void CTrapDestinationsDlg::OnInitDialog() {
    m_editButton->setEnabled(false);
    m_list->setEnabled(false);
    FitColumns();
    // Its end brings 1475.
    m_manager.QueueRefresh();
}

// Shares the viewport between the three visible columns. The widths add up to w whatever the
// division drops: for w = 301, u is 100 and the columns get 110, 60 and 131. A heading that needs
// more than its share widens its column, and the sum may then exceed w.
void CTrapDestinationsDlg::FitColumns() {
    const int w = m_list->viewport()->width() - 4;
    const int u = w / 3;
    const int widths[3] = {u + 10, u - 40, w - 2 * u + 30};
    QHeaderView* header = m_list->header();
    for (int c = 0; c < 3; ++c) {
        // A heading is never cut, whatever the font.
        const int need = header->sectionSizeHint(c);
        m_list->setColumnWidth(c, std::max(widths[c], need));
    }
}

void CTrapDestinationsDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitColumns();
}

// The fit in OnInitDialog ran before the dialog was shown, when the layout had not yet given the
// list its real width, so it is repeated here.
void CTrapDestinationsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitColumns();
}

// Rebuilds the list from the manager's entries and ends the waiting state that OnInitDialog or
// AfterEdit set up. It clears first, so a second read message does not double the rows.
void CTrapDestinationsDlg::FillList() {
    m_list->clear();
    for (int n = 1; n <= node::CTrapDestinationManager::kEntries; ++n) {
        node::CTrapDestination* entry = m_manager.GetEntry(n);
        // Entries are numbered from 1. A row status of 0 marks a free entry: it is not listed
        // here, and OnAdd looks for the same value.
        if (!entry || entry->GetInt(node::kTrapRowStatus) == 0) continue;
        int a = 0, b = 0, c = 0, d = 0;
        entry->GetIpAddress(node::kTrapAddress, a, b, c, d);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d));
        item->setText(1, InterfaceText(entry->GetInt(node::kTrapInterface)));
        item->setText(2, QString::fromStdString(entry->GetString(node::kTrapCommunity)));
        item->setText(kHiddenColumn, QString::number(entry->GetInt(node::kTrapIndex)));
    }
    m_list->setEnabled(true);
    // The list is current again, so a cancelled edit will not cause another read.
    m_reloadNeeded = false;
    m_editButton->setEnabled(false);
    m_refreshButton->setEnabled(true);
}

// Keeps the choice as a zero-based number: a hidden index of "3" gives 2, and OnEdit adds the 1
// again for GetEntry. Text that is not a number gives -1, which OnEdit turns into a null entry.
void CTrapDestinationsDlg::OnClick(QTreeWidgetItem* item) {
    if (item == nullptr) {
        m_editButton->setEnabled(false);
        return;
    }
    m_editButton->setEnabled(true);
    bool ok = false;
    const int number = item->text(kHiddenColumn).toInt(&ok);
    m_selected = ok ? number - 1 : -1;
}

void CTrapDestinationsDlg::OnDblClk(QTreeWidgetItem* item) {
    OnClick(item);
    if (item != nullptr) OnEdit();
}

// Blocks until the edit dialog closes, and m_editing is set only for that time. A null entry is
// allowed: the dialog's exec reports it and returns at once.
void CTrapDestinationsDlg::RunEdit(node::CTrapDestination* entry) {
    m_editing = entry;
    CTrapDestinationEditDlg dialog(entry, this, this);
    dialog.exec();
    m_editing = nullptr;
}

// A new destination takes the first free entry, so gaps left by deleted ones are filled again. If
// no entry is free, no dialog opens.
void CTrapDestinationsDlg::OnAdd() {
    for (int n = 1; n <= node::CTrapDestinationManager::kEntries; ++n) {
        node::CTrapDestination* entry = m_manager.GetEntry(n);
        if (entry && entry->GetInt(node::kTrapRowStatus) == 0) {
            RunEdit(entry);
            break;
        }
    }
    AfterEdit();
}

void CTrapDestinationsDlg::OnEdit() {
    RunEdit(m_selected >= 0 && m_selected < node::CTrapDestinationManager::kEntries ? m_manager.GetEntry(m_selected + 1)
                                                                                    : nullptr);
    AfterEdit();
}

// Setting the flag makes AfterEdit read the table even though nothing was edited.
void CTrapDestinationsDlg::OnRefresh() {
    m_reloadNeeded = true;
    AfterEdit();
}

// Common end of Add, Edit and Refresh. Without the reload flag, as after Cancel, the rows stay and
// only Edit is switched off until the next click. With it the rows are dropped at once, and the
// list and Refresh stay disabled until FillList, so no outdated row can be chosen and no second
// read requested from here meanwhile.
void CTrapDestinationsDlg::AfterEdit() {
    m_editButton->setEnabled(false);
    if (!m_reloadNeeded) return;
    m_list->setEnabled(false);
    m_list->clear();
    m_refreshButton->setEnabled(false);
    m_manager.QueueRefresh();
}

bool CTrapDestinationsDlg::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        // The command id is the low word of wParam, so the high word is masked off. Other window
        // messages are swallowed without effect.
        if (m.message == winmsg::WM_COMMAND && (m.wParam & 0xFFFF) == winmsg::ID_TRAP_DESTINATIONS_READ) FillList();
        return true;
    }
    return QDialog::event(e);
}

// --- edit dialog ------------------------------------------------------------

CTrapDestinationEditDlg::CTrapDestinationEditDlg(node::CTrapDestination* entry, CTrapDestinationsDlg* caller,
                                                 QWidget* parent)
    : QDialog(parent), m_entry(entry), m_caller(caller) {
    setWindowTitle("Add/Edit Trap Destination");
    setProperty("controlId", kEditTemplate);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("IP Address"), 0, 0);
    auto* octets = new QHBoxLayout;
    const int ids[4] = {trapdlg::Octet1, trapdlg::Octet2, trapdlg::Octet3, trapdlg::Octet4};
    for (int i = 0; i < 4; ++i) {
        m_octets[static_cast<std::size_t>(i)] = new COctetEdit(ids[i]);
        octets->addWidget(m_octets[static_cast<std::size_t>(i)]);
        if (i < 3) octets->addWidget(new QLabel("."));
    }
    octets->addStretch();
    grid->addLayout(octets, 0, 1);
    grid->addWidget(new QLabel("Community Name (optional)"), 1, 0);
    m_community = Control(new QLineEdit, trapdlg::Community);
    grid->addWidget(m_community, 1, 1);

    auto* group = new QGroupBox("Interface");
    auto* box = new QHBoxLayout(group);
    m_ethernet = Control(new QRadioButton("Ethernet"), trapdlg::Ethernet);
    m_inBand = Control(new QRadioButton("In-Band"), trapdlg::InBand);
    box->addWidget(m_ethernet);
    box->addWidget(m_inBand);
    grid->addWidget(group, 2, 0, 1, 2);
    m_delete = Control(new QCheckBox("Delete Entry"), trapdlg::DeleteEntry);
    grid->addWidget(m_delete, 3, 0, 1, 2);

    auto* ok = Control(new QPushButton("OK"), trapdlg::Ok);
    ok->setDefault(true);
    auto* cancel = Control(new QPushButton("Cancel"), trapdlg::Cancel);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    pages::SetTemplateMinimum(this, kEditWidth, kEditHeight);

    // The focus moves on through the octets, then to the community.
    setTabOrder(m_octets[0], m_octets[1]);
    setTabOrder(m_octets[1], m_octets[2]);
    setTabOrder(m_octets[2], m_octets[3]);
    setTabOrder(m_octets[3], m_community);

    connect(ok, &QPushButton::clicked, this, &CTrapDestinationEditDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Qt emits clicked for user actions but not for setChecked, so setting the buttons from code
    // does not come back here. m_interface, not the button state, is what accept sends.
    connect(m_ethernet, &QRadioButton::clicked, this, [this] {
        m_interface = node::kTrapOverEthernet;
        pages::CheckRadioInGroup(m_interface, {m_ethernet, m_inBand});
    });
    connect(m_inBand, &QRadioButton::clicked, this, [this] {
        m_interface = node::kTrapOverInband;
        pages::CheckRadioInGroup(m_interface, {m_ethernet, m_inBand});
    });
    // Needs all the controls above. The octet signals are connected only afterwards, so filling
    // the edits does not run CheckOctetAdvance.
    OnInitDialog();
    for (int i = 0; i < 4; ++i)
        connect(m_octets[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this, [this, i] { CheckOctetAdvance(i); });
}

void CTrapDestinationEditDlg::OnInitDialog() {
    if (!m_entry) return;
    std::string community;
    if (m_entry->GetInt(node::kTrapRowStatus) != 0) {
        m_entry->GetIpAddress(node::kTrapAddress, m_octet[0], m_octet[1], m_octet[2], m_octet[3]);
        m_interface = m_entry->GetInt(node::kTrapInterface);
        community = m_entry->GetString(node::kTrapCommunity);
    } else {
        m_delete->setEnabled(false);
        m_octet = {0, 0, 0, 0};
        m_interface = node::kTrapOverEthernet;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The text as first shown is kept because CheckOctetAdvance compares against it.
        m_initial[i] = QString::number(m_octet[i]);
        m_octets[i]->setText(m_initial[i]);
    }
    pages::CheckRadioInGroup(m_interface, {m_ethernet, m_inBand});
    m_community->setText(QString::fromStdString(community));
}

// Stops a null entry before the dialog opens; accept relies on this and uses m_entry unchecked.
int CTrapDestinationEditDlg::exec() {
    if (!m_entry) {
        MessageBoxes::Show("Invalid trap destination pointer", Buttons::Ok, parentWidget());
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Moves the focus on once an octet has three digits. If it began with three and the last digit is
// unchanged, the user is taken to be correcting an earlier digit and the focus stays: 192 changed
// to 172 stays, 192 changed to 193 moves on, and so does 0 replaced by 192.
void CTrapDestinationEditDlg::CheckOctetAdvance(int index) {
    const QString text = m_octets[static_cast<std::size_t>(index)]->text();
    const QString& initial = m_initial[static_cast<std::size_t>(index)];
    if (text.size() != 3) return;
    if (initial.size() == 3 && initial[2] == text[2]) return;
    QWidget* next = index < 3 ? static_cast<QWidget*>(m_octets[static_cast<std::size_t>(index + 1)]) : m_community;
    next->setFocus();
}

void CTrapDestinationEditDlg::accept() {
    // All four octets first: a refused one keeps the dialog open and sends nothing.
    std::array<int, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::optional<int> value = ReadEditNumber(m_octets[i], true, this);
        if (!value) return;
        octets[i] = *value;
    }
    // Replaced only after all four have passed, so a refusal leaves no half-changed address.
    // Deleting an entry goes through the same check.
    m_octet = octets;
    const std::string community = m_community->text().toStdString();
    const bool remove = m_delete->isChecked();
    // Only ends the modal loop and hides the dialog; the object lives on in RunEdit, so its
    // members can still be used below.
    QDialog::accept();
    if (remove) {
        // Deleting sends the row status alone; changes made to the other controls are ignored.
        m_entry->QueueSetInt(node::kTrapRowStatus, node::kTrapDestroy);
    } else {
        // One SET: sent alone first, a new entry's community would meet a row that is not there yet.
        m_entry->QueueSetItems({
            node::SetItem::String(node::kTrapCommunity, community),
            node::SetItem::Ip(node::kTrapAddress, static_cast<std::uint8_t>(m_octet[0]),
                              static_cast<std::uint8_t>(m_octet[1]), static_cast<std::uint8_t>(m_octet[2]),
                              static_cast<std::uint8_t>(m_octet[3])),
            node::SetItem::Integer(node::kTrapInterface, m_interface),
            node::SetItem::Integer(node::kTrapRowStatus, node::kTrapCreate),
        });
    }
    // Set for a change and a deletion alike. The caller acts on it in AfterEdit, once exec has
    // returned.
    if (m_caller) m_caller->SetReloadNeeded();
}

// --- command ----------------------------------------------------------------

namespace {

// Lets the node code run the list dialog through its own interface without knowing Qt. It owns the
// dialog, which is destroyed with it.
class TrapDestinationsRunner final : public node::IListDialog {
public:
    explicit TrapDestinationsRunner(std::unique_ptr<CTrapDestinationsDlg> dialog) : m_dialog(std::move(dialog)) {}
    winmsg::WindowHandle Window() override { return m_dialog->Handle(); }
    int RunModal() override {
        // The manager knows the window by now, so the refresh's 1475 finds it.
        m_dialog->OnInitDialog();
        return m_dialog->exec();
    }

private:
    std::unique_ptr<CTrapDestinationsDlg> m_dialog;
};

}  // namespace

// The factory outlives this call and may run after the parent is gone. The QPointer then reads
// null, and the active window becomes the dialog's parent instead.
void RegisterTrapDestinationsDialog(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    node::SetTrapDestinationsDialogFactory(
        [owner](node::CTrapDestinationManager& manager, winmsg::WindowHandle) -> std::unique_ptr<node::IListDialog> {
            return std::make_unique<TrapDestinationsRunner>(
                std::make_unique<CTrapDestinationsDlg>(manager, owner ? owner.data() : QApplication::activeWindow()));
        });
}

// Registers on each run, so the factory uses the frame given now. If the system's object is not a
// trap destination manager, the cast yields null and nothing opens.
void RunEditTrapDestinations(CMainFrame* frame) {
    RegisterTrapDestinationsDialog(frame);
    node::ObjectRef manager = node::CSystem::GetSystem()->GetTrapDestinationManager();
    if (auto* table = dynamic_cast<node::CTrapDestinationManager*>(manager.get()))
        table->OpenDialog(frame ? frame->Handle() : winmsg::kNoWindow);
}

}  // namespace k71q::shell
