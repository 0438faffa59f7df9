/*
 * Shows an object's condition mask and states in a list and turns clicks into queued attribute
 * writes. Construction does a trial layout and drops its pointers, and the controls are built
 * again at Create. A change notice reaches OnObjectChanged, which restores the controls, has
 * ReadValues copy attributes into members and lets ShowValues display them. ShowValues compares
 * those members with the previous ones and rebuilds the list when one differs or the page is not
 * marked as shown. A click passes through OnCommand to a handler that disables the controls before
 * it queues a write. The MIB group taken at construction decides which attributes, buttons and
 * wording apply.
 */
#include "pages/StatusPage.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <map>

#include "node/Card.h"
#include "node/Port.h"
#include "pages/CreateDialog.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {
namespace {

// String table of the page.
const std::map<unsigned, const char*>& Strings() {
    // Several ids are computed, so their spacing matters: condition bit n maps to 3000 + n, and
    // 3040, 3110 and 3500 are bases to which the operational, availability and connection values
    // are added.
    static const std::map<unsigned, const char*> table{
        {3000, "Diagnostic test failure"}, {3001, "Software download failure"}, {3002, "Loss of signal"},
        {3003, "Loss of frame"}, {3004, "High error rate"}, {3005, "Resource Overflow"}, {3006, "AIS"},
        {3007, "RDI"}, {3008, "LCD"}, {3009, "Rate degraded"}, {3010, "Loopback activated"},
        {3011, "Unequipped"}, {3012, "Equipment failed"}, {3013, "Dependent resource disabled"},
        {3014, "Standby from a protection group"}, {3015, "Primary service provider"},
        {3016, "Attribute fail condition"}, {3017, "Attribute incomplete"}, {3018, "Attribute downrev"},
        {3019, "Attribute mismatch"}, {3020, "Uninitialized"}, {3021, "Interface disabled"},
        {3022, "Initialization required"}, {3023, "Provisioning data out of range"},
        {3024, "MCP synchronization underway"}, {3025, "Loss of power"}, {3026, "Trace mismatch"},
        {3027, "Path label mismatch"}, {3028, "BER"}, {3029, "LOP"},
        {3043, "Severe congestion alarm"}, {3044, "IDSL NT Activation"}, {3046, "IDSL LMI"},
        {3034, "Not configured."}, {3072, "no conditions."},
        {3040, "Operational State:"}, {3041, "Operational State:  enabled"}, {3042, "Operational State:  disabled"},
        {3110, "Availability Status: "}, {3111, "Availability Status:  operable"},
        {3112, "Availability Status:  degraded"}, {3113, "Availability Status:  inoperable"},
        {3114, "Availability Status:  failed "}, {3115, "Availability Status:  unreachable"},
        {3116, "Availability Status:  departed"}, {3117, "Availability Status:  unknown"},
        {3500, "Connection:"}, {3501, "Connection: Unknown"}, {3502, "Connection: Established"},
        {3503, "Connection: Line card PVC does not exist."}, {3504, "Connection: Trunk card PVC does not exist."},
        {3505, "Connection: Line card PVC assigned."}, {3506, "Connection: Trunk card assigned"},
        {3507, "Connection: Out of resources"},
        {3057, "Status"}, {3087, "Prot Grp Status"},
    };
    return table;
}

constexpr const char* kResetQuestion = "This will reset the card and interrupt service, continue?";
constexpr const char* kMustLock = "Object must be locked before it can be deleted.";
constexpr const char* kDeleteClose =
    "This will remove the object from the system and close any related windows, continue?";
constexpr const char* kDeleteQuestion = "This will remove the object from the system, continue?";

// A function-local static is built on first use, so a handler can be set during static
// initialization as well. The one handler serves every page in the process.
CObjectStatusPage::AskHandler& Handler() {
    static CObjectStatusPage::AskHandler handler;
    return handler;
}

// True only for an Ok answer; Cancel or closing an Ok/Cancel box counts as refusal. An installed
// handler replaces the message box entirely and its result is returned as it stands.
bool AskUser(QWidget* parent, const std::string& text, CObjectStatusPage::Ask buttons) {
    if (Handler()) return Handler()(text, buttons);
    const bool okCancel = buttons == CObjectStatusPage::Ask::OkCancel;
    auto answer = QMessageBox::warning(parent, QApplication::applicationDisplayName(), QString::fromStdString(text),
                                       okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    return answer == QMessageBox::Ok;
}

}  // namespace

// Passing an empty handler brings the message box back.
void CObjectStatusPage::SetAskHandler(AskHandler handler) { Handler() = std::move(handler); }

CObjectStatusPage::CObjectStatusPage(node::CManagedObject* object, int protectionGroup)
    : CObjectPage(2001, object), m_protectionGroup(protectionGroup) {
    SetCaptionId(protectionGroup ? 3087 : 3057);
    // A null object gives group 0, which matches none of the group tests below.
    m_group = object ? object->GetMibGroup(0) : 0;
    // The conditions take the room of the tab.
    MeasureWithLists([this] { CObjectStatusPage::BuildControls(); }, QSize(420, 240), 0);
    // Create builds the controls the page keeps.
    m_list = nullptr;
    // ShowValues and InsertCondition test m_list for null before using it, so a pointer left over
    // from the trial layout would defeat that test.
    m_adminGroup = m_interfaceGroup = nullptr;
    m_unlocked = m_locked = m_yes = m_no = nullptr;
    m_create = m_delete = m_reset = nullptr;
}

CObjectStatusPage::~CObjectStatusPage() = default;

// Maps one field number to either of two attribute ranges. Field 3, for example, is 8003 for an
// ordinary object and 32012 for a protection group.
std::uint32_t CObjectStatusPage::Id(int which) const {
    // which: 1 condition mask, 2 operational, 3 administrative, 4 availability
    return static_cast<std::uint32_t>((m_protectionGroup ? 32009 : 8000) + which);
}

// Returns 0 when the object is null or not a port, so callers need no check of their own.
int CObjectStatusPage::CardTypeOfPort() const {
    auto* port = dynamic_cast<node::CPort*>(Object());
    return port ? port->GetCardType() : 0;
}

// Runs twice, for the trial layout and for Create, so it must not depend on anything left by an
// earlier run. The Qt parents own the widgets; the members only point to them.
void CObjectStatusPage::BuildControls() {
    // The template's places: the conditions on the left; the two state
    // groups and the buttons in a column on the right, each keeping its place
    // while another is hidden.
    auto keepPlace = [](QWidget* w) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    };
    auto* conditions = new QGroupBox("Conditions", this);
    m_list = Control(1020, new QListWidget(conditions));
    auto* conditionsBox = new QVBoxLayout(conditions);
    conditionsBox->addWidget(m_list);

    m_adminGroup = Control(1098, new QGroupBox("Administration State", this));
    m_unlocked = Control(1012, new QRadioButton("Unlocked", m_adminGroup));
    m_locked = Control(1013, new QRadioButton("Locked", m_adminGroup));
    auto* adminBox = new QVBoxLayout(m_adminGroup);
    adminBox->addWidget(m_unlocked);
    adminBox->addWidget(m_locked);
    // Qt refuses to uncheck the checked button of an auto-exclusive set. With that off, ShowValues
    // can clear both radios when the value is neither 1 nor 2, but the handlers must then keep the
    // pair consistent themselves.
    m_unlocked->setAutoExclusive(false);
    m_locked->setAutoExclusive(false);
    keepPlace(m_adminGroup);
    m_adminGroup->hide();

    m_interfaceGroup = Control(1335, new QGroupBox("Managed Interface", this));
    m_yes = Control(1336, new QRadioButton("Yes", m_interfaceGroup));
    m_no = Control(1337, new QRadioButton("No", m_interfaceGroup));
    auto* interfaceBox = new QVBoxLayout(m_interfaceGroup);
    interfaceBox->addWidget(m_yes);
    interfaceBox->addWidget(m_no);
    m_yes->setAutoExclusive(false);
    m_no->setAutoExclusive(false);
    keepPlace(m_interfaceGroup);
    m_interfaceGroup->hide();

    m_create = Control(1054, new QPushButton("Create", this));
    m_create->setEnabled(false);
    m_delete = Control(1055, new QPushButton("Delete", this));
    m_delete->setEnabled(false);
    m_reset = Control(1056, new QPushButton("Reset Card", this));
    keepPlace(m_reset);
    m_reset->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(conditions, 0, 0, 5, 1);
    grid->addWidget(m_adminGroup, 0, 1, 1, 2);
    grid->addWidget(m_interfaceGroup, 1, 1, 1, 2);
    grid->addWidget(m_create, 2, 1);
    grid->addWidget(m_delete, 2, 2);
    grid->addWidget(m_reset, 3, 1, 1, 2);
    // The empty last row takes the spare height, which keeps the right column packed at the top
    // while the conditions span all five rows.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
}

void CObjectStatusPage::OnInitDialog() {
    m_list->setIconSize(QSize(16, 16));
    if (m_group == 3) m_reset->show();
    // Paired with RestoreControls in OnObjectChanged, so the page waits for a valid object to
    // report before it takes input.
    DisableControls();
}

// An id without a table entry adds no row and reports nothing, so a caller that must know compares
// the list's count. Image 0 gives the information icon, any other value the warning icon.
void CObjectStatusPage::InsertCondition(unsigned stringId, int image) {
    auto it = Strings().find(stringId);
    if (it == Strings().end() || !m_list) return;
    auto* item = new QListWidgetItem(QString::fromUtf8(it->second));
    item->setData(Qt::UserRole, image);
    item->setIcon(style()->standardIcon(image == 0 ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning));
    m_list->addItem(item);
}

void CObjectStatusPage::OnObjectChanged() {
    node::CManagedObject* o = Object();
    if (!o || !o->IsValid()) return;
    // Comes before the IsActive test so that a page in the background also gets its controls back
    // after a write. ShowValues runs later and sets the final enabled states.
    RestoreControls();
    if (!IsActive()) return;
    // The previous values keep the list stable, so a re-read costs nothing.
    ReadValues();
    if (IsCreated()) ShowValues();
}

// Fills the members without touching a widget, so it can run before the page is created.
void CObjectStatusPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    // Groups 2 and 5 have no state attributes here; their state members keep what they held, and
    // ShowValues leaves them out of its comparison.
    if (m_group != 2 && m_group != 5) {
        m_operational = o->GetInt(Id(2));
        m_admin = o->GetInt(Id(3));
        m_availability = o->GetInt(Id(4));
    }
    if (o->GetKind() == node::kPortKindLine) {
        // The source depends on the card: attribute 18548 for kCardCap2, the port's display value
        // otherwise. OnInterfaceRadio makes the same split when it writes.
        if (CardTypeOfPort() == node::kCardCap2) m_interface = o->GetInt(18548);
        else if (auto* port = dynamic_cast<node::CPort*>(o)) m_interface = port->GetDisplayValue();
    }
    m_conditions = static_cast<std::uint32_t>(o->GetInt(Id(1)));
    if (m_group == 6) m_connection = o->GetInt(34010);
}

void CObjectStatusPage::ShowValues() {
    node::CManagedObject* o = Object();
    if (!o || !m_list) return;
    const bool noStates = m_group == 2 || m_group == 5;
    const bool exists = o->GetExists();
    // Widening the mask to 64 bits keeps 0xFFFFFFFF from comparing equal to -1. The administrative
    // state is not compared, as it has no row in the list: if it alone changes, the rows stay and
    // just the radios are updated.
    const bool changed = !(static_cast<std::int64_t>(m_conditions) == m_prevConditions &&
                           (noStates || (m_operational == m_prevOperational && m_availability == m_prevAvailability)) &&
                           static_cast<int>(exists) == m_prevExists && IsShown());
    if (changed) ++m_rebuilds;
    bool added = false;
    if (!noStates) {
        if (changed) {
            m_list->clear();
            // The range check keeps the sum inside its own block of strings. A value of 3 would
            // give 3043, which is the text of a congestion alarm.
            if (m_operational >= 0 && m_operational <= 2) {
                InsertCondition(static_cast<unsigned>(3040 + m_operational), 0);
                added = true;
            }
            if (m_availability >= 0 && m_availability <= 7) {
                InsertCondition(static_cast<unsigned>(3110 + m_availability), 0);
                added = true;
            }
        }
        m_adminGroup->show();
        m_unlocked->setChecked(m_admin == 1);
        m_locked->setChecked(m_admin == 2);
    }
    if (changed) {
        // Clears the old rows when no state row was written above, as in groups 2 and 5. Clearing
        // without the test would wipe the state rows just inserted.
        if (!added) m_list->clear();
        const int kind = o->GetKind();
        const bool idsl = kind == node::kPortKindLine && CardTypeOfPort() == node::kCardIdsl && node::GetMibVersion() >= 500;
        // Each set bit from 0 to 29 gives one row, in bit order. A mask of 0x24 has bits 2 and 5,
        // so it lists "Loss of signal" and then "Resource Overflow", or the congestion alarm for a
        // kPortKindMla object. Bits 30 and 31 are ignored.
        for (int bit = 0; bit <= 29; ++bit) {
            if ((m_conditions & (1u << bit)) == 0) continue;
            added = true;
            switch (bit) {
                // These two describe a role rather than a trouble, so they get the information
                // icon.
                case 14: case 15: InsertCondition(static_cast<unsigned>(3000 + bit), 0); break;
                case 5: InsertCondition(kind == node::kPortKindMla ? 3043 : 3005, 1); break;
                case 8: InsertCondition(idsl ? 3044 : 3008, 1); break;
                case 6: InsertCondition(idsl ? 3046 : 3006, 1); break;
                default: InsertCondition(static_cast<unsigned>(3000 + bit), 1); break;
            }
        }
        if (m_group == 6) {
            // The connection value is not range checked, so the row count tells whether a string
            // was found. A value of 2 gives 3502, "Connection: Established"; 8 gives 3508, which
            // adds nothing.
            const int before = m_list->count();
            InsertCondition(static_cast<unsigned>(3500 + m_connection), 0);
            added = added || m_list->count() > before;
        }
    }
    if (!exists) {
        if (changed) {
            InsertCondition(3034, 1);
            added = true;
        }
        m_prevExists = 0;
    } else {
        m_prevExists = 1;
    }
    // Reached with no rows mainly by groups 2 and 5, since a state in range already counts as a
    // row.
    if (changed && !added) InsertCondition(3072, 0);
    m_list->setEnabled(true);

    // These objects cannot be created or deleted from the page, so both buttons go and the radios
    // stay enabled whether or not the object exists.
    const bool fixedObject = m_group == 4 || m_group == 5 || m_protectionGroup || o->GetKind() == node::kShelfKindControl;
    if (fixedObject) {
        m_create->hide();
        m_delete->hide();
        m_adminGroup->setEnabled(true);
        m_unlocked->setEnabled(true);
        m_locked->setEnabled(true);
    } else {
        m_delete->setEnabled(exists);
        m_adminGroup->setEnabled(exists);
        m_unlocked->setEnabled(exists);
        m_locked->setEnabled(exists);
        // Create and Delete exclude each other: one needs the object absent, the other present.
        // Group 6 is not created from here.
        m_create->setEnabled(!exists && m_group != 6);
    }
    // 0x800 is bit 11, listed as "Unequipped"; a card in that condition cannot be reset.
    if (m_group == 3) m_reset->setEnabled(exists && (m_conditions & 0x800u) == 0);

    if (o->GetKind() == node::kPortKindLine) {
        m_interfaceGroup->show();
        m_yes->setChecked(m_interface == 1);
        m_no->setChecked(m_interface == 2);
    } else {
        m_interfaceGroup->hide();
    }
    // Stored after the comparison and the rebuild, together with the shown mark, so that the next
    // pass with equal values leaves the list alone.
    m_prevConditions = m_conditions;
    m_prevOperational = m_operational;
    m_prevAvailability = m_availability;
    SetShown(true);
}

void CObjectStatusPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    switch (controlId) {
        case 1012: OnAdminRadio(1, m_unlocked); break;
        case 1013: OnAdminRadio(2, m_locked); break;
        case 1336: OnInterfaceRadio(1, m_yes); break;
        case 1337: OnInterfaceRadio(2, m_no); break;
        case 1056: OnResetCard(); break;
        case 1055: OnDelete(); break;
        case 1054: OnCreate(); break;
        default: break;
    }
}

// The code doubles as the attribute value, 1 unlocked and 2 locked. With m_admin at 1, a click on
// Locked passes the test, sets m_admin to 2, clears Unlocked and queues 2. A click on Unlocked
// toggles it off instead, and the first branch checks it again.
void CObjectStatusPage::OnAdminRadio(int code, QRadioButton* radio) {
    if (!radio->isChecked() || code == m_admin || !Object()) {
        // A click on the checked radio unchecks nothing.
        m_unlocked->setChecked(m_admin == 1);
        m_locked->setChecked(m_admin == 2);
        return;
    }
    // Set before the outcome of the write is known; the next ReadValues replaces it with what the
    // object reports.
    m_admin = code;
    m_unlocked->setChecked(m_admin == 1);
    m_locked->setChecked(m_admin == 2);
    // Disabling comes first, so a change notice raised while the write is being queued would still
    // find the controls to restore.
    DisableControls();
    Object()->QueueSetInt(Id(3), code);
}

// Works like OnAdminRadio, with 1 for Yes and 2 for No.
void CObjectStatusPage::OnInterfaceRadio(int code, QRadioButton* radio) {
    if (!radio->isChecked() || code == m_interface || !Object()) {
        m_yes->setChecked(m_interface == 1);
        m_no->setChecked(m_interface == 2);
        return;
    }
    m_interface = code;
    m_yes->setChecked(m_interface == 1);
    m_no->setChecked(m_interface == 2);
    DisableControls();
    Object()->QueueSetInt(CardTypeOfPort() == node::kCardCap2 ? 18548 : 14028, code);
}

void CObjectStatusPage::OnResetCard() {
    if (m_group != 3 || !Object()) return;
    if (!AskUser(this, kResetQuestion, Ask::OkCancel)) return;
    DisableControls();
    Object()->QueueSetInt(10021, 2);
}

void CObjectStatusPage::DisableActions() {
    // The casts give the list one element type, without which the loop's braces would not compile.
    // The interface radios are not included.
    for (QWidget* w : {static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_create),
                       static_cast<QWidget*>(m_reset), static_cast<QWidget*>(m_unlocked),
                       static_cast<QWidget*>(m_locked)})
        w->setEnabled(false);
}

void CObjectStatusPage::OnDelete() {
    // An unlocked object is refused before any question is put; the user has to choose Locked
    // first.
    if (m_admin == 1) {
        AskUser(this, kMustLock, Ask::Ok);
        return;
    }
    const bool closes = m_group == 6 || m_group == 5;
    // Object() is tested after the answer because the message box runs its own event loop, during
    // which the object may go away.
    if (!AskUser(this, closes ? kDeleteClose : kDeleteQuestion, Ask::OkCancel) || !Object()) return;
    DisableActions();
    DisableControls();
    Object()->QueueSetInt(8010, 6);
}

// Takes one of three routes: a card whose type can change gets the type chosen in a dialog,
// another card gets its position's default type followed by the create request, and anything else
// gets the create request alone.
void CObjectStatusPage::OnCreate() {
    node::CManagedObject* o = Object();
    if (m_group == 3) {
        auto* card = dynamic_cast<node::CCard*>(o);
        if (card && card->CanChangeType()) {
            CCreateDlg dialog(card, this);
            // Cancelling or choosing no type leaves before anything is disabled or queued.
            if (dialog.exec() != QDialog::Accepted || dialog.CardType() <= 0) return;
            DisableActions();
            DisableControls();
            card->QueueSetInt(8015, dialog.CardType());
            return;
        }
        if (card) {
            DisableControls();
            // Continues to the create request below, so the type is queued ahead of it.
            card->QueueSetInt(8015, card->GetPositionDefaultType());
        }
    }
    if (!o) return;
    DisableControls();
    // The same attribute as in OnDelete: 4 asks for creation, 6 for removal.
    o->QueueSetInt(8010, 4);
}

}  // namespace k71q::pages
