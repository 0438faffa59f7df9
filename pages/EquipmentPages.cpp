/*
 * Builds and runs four pages that show a managed object's values and, on three of them, let the
 * user change some. Each constructor builds the controls once to measure them and then drops the
 * pointers; BuildControls fills them again for the page in use. ReadValues copies the object's
 * attributes into members and ShowValues draws from those members, so fresh values need both, in
 * that order. Radio and type changes are queued on the object after DisableControls, while the
 * node name goes through SendTextOnLeave and saving through a page hook.
 */
#include "pages/EquipmentPages.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/Shelf.h"
#include "pages/EditText.h"
#include "pages/PageStrings.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// The length is passed along because a view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QTreeWidget* MakeReportList(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setColumnCount(2);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Appends, since the index is the current row count; callers clear the list first, or a refresh
// would add the rows a second time.
void AddRow(QTreeWidget* list, const QString& name, const QString& value) {
    CObjectPage::InsertNameValueRow(list, name, value, list->topLevelItemCount());
}

// A group box has no id of its own in the walk (like the template's statics).
QGroupBox* MakeGroup(QWidget* parent, const char* title) { return new QGroupBox(QString::fromUtf8(title), parent); }

// A group that holds one control filling it.
QGroupBox* GroupAround(QWidget* parent, const char* title, QWidget* control) {
    QGroupBox* box = MakeGroup(parent, title);
    control->setParent(box);
    (new QVBoxLayout(box))->addWidget(control);
    return box;
}

}  // namespace

// ---- Config page of a card or shelf ------------------------------------------

CEquipmentConfigPage::CEquipmentConfigPage(node::CManagedObject* object) : CObjectPage(2002, object) {
    SetCaptionId(IDS_CONFIG);
    // Set before measuring, because the row count below depends on it: 3 rows are common, group 2
    // adds Unit Type to make 4, and group 3 adds Name, Actual Type and Config Type to make 6.
    // Without an object it is -1 and only the common rows count.
    m_group = object ? object->GetMibGroup(0) : -1;
    // The clock group and the type button may both show: measure with them.
    // The list takes the room of the tab and asks for the rows of the object.
    MeasureWithLists(
        [this] {
            // Named with its class since this runs in the constructor, where an override in a
            // derived class would not be reached.
            CEquipmentConfigPage::BuildControls();
            m_clockGroup->show();
            m_toActual->show();
        },
        QSize(420, 240), m_group == 3 ? 6 : m_group == 2 ? 4 : 3);
    // The controls made for measuring are not the page's own; null pointers keep them from being
    // used before BuildControls runs again.
    m_list = nullptr;
    m_clockGroup = nullptr;
    m_clockRadios = {};
    m_toActual = nullptr;
}

void CEquipmentConfigPage::BuildControls() {
    // The list on the left; the clock group and the type button to its right.
    m_list = Control(1096, MakeReportList(this));
    m_clockGroup = Control(1228, new QGroupBox("LCS Clock Provisioning", this));
    auto* clockBox = new QVBoxLayout(m_clockGroup);
    // The order fixes the clock codes: the radio at index i stands for code i + 1, so "Lower
    // 12Mhz, Upper 25Mhz" is code 3.
    const char* captions[] = {"All 12Mhz", "All 25Mhz", "Lower 12Mhz, Upper 25Mhz", "Lower 25Mhz, Upper 12Mhz"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(captions[i], m_clockGroup);
        clockBox->addWidget(radio);
        m_clockRadios[static_cast<std::size_t>(i)] = Control(1224 + i, radio);
    }
    // The button keeps its place below the group while the group is hidden.
    QSizePolicy keep = m_clockGroup->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clockGroup->setSizePolicy(keep);
    m_clockGroup->hide();
    m_toActual = Control(1054, new QPushButton("Change Config Type to Actual Type", this));
    m_toActual->hide();
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 3, 1);
    grid->addWidget(m_clockGroup, 0, 1);
    grid->addWidget(m_toActual, 1, 1);
    // The last row, empty on the right, takes the spare height and keeps the group and the button
    // at the top, beside a list that spans all three rows.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
}

void CEquipmentConfigPage::OnInitDialog() {
    // The columns split the list's laid-out width.
    LayOutNow(this);
    OnInitDialogNameValue(m_list);
}

void CEquipmentConfigPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    m_serial = o->GetString(attr::Serial);
    m_clei = o->GetString(attr::Clei);
    m_hardware = o->GetString(attr::HardwareVersion);
    if (m_group == 2 || m_group == 3) {
        m_actualType = o->GetInt(attr::ActualType);
        // For an object of another kind m_clock stays as it is, 0 unless a click has set it.
        if (o->GetKind() == node::kShelfKindLine) m_clock = o->GetInt(attr::ClockProvisioning);
    }
    if (m_group == 3) {
        m_name = o->GetString(attr::CardName);
        m_actualType = o->GetInt(attr::ActualType);
        m_configType = o->GetInt(attr::ConfigType);
    }
}

int CEquipmentConfigPage::CardTypeAt(int position) {
    auto* shelf = dynamic_cast<node::CShelf*>(Object());
    if (!shelf) return 0;
    node::CCard* card = shelf->GetCard(position);
    return card ? card->GetType() : 0;
}

// Offers just the clock settings that the shelf's unit and cards allow. Needs an object:
// ShowValues calls it only for group 2, a value the constructor takes from an object.
void CEquipmentConfigPage::ShowClockChoices() {
    const int unit = Object()->GetInt(attr::ActualType);
    if (unit != node::kUnitLcs && unit != node::kUnitUramLcs && unit != node::kUnitUramLcsEtsi) {
        m_clockGroup->hide();
        return;
    }
    m_clockGroup->show();
    CheckRadioInGroup(m_clock, std::span<QAbstractButton* const>(
                                   reinterpret_cast<QAbstractButton* const*>(m_clockRadios.data()), 4));
    bool lowerCap2 = false;
    bool upperCap2 = false;
    // Positions 0 to 11 are the lower half and 12 to 23 the upper, so a Cap2 card at 11 sets
    // lowerCap2 and one at 12 sets upperCap2.
    for (int position = 0; position < 24; ++position) {
        if (CardTypeAt(position) != node::kCardCap2) continue;
        (position < 12 ? lowerCap2 : upperCap2) = true;
    }
    QRadioButton* all25 = m_clockRadios[1];
    QRadioButton* lower12 = m_clockRadios[2];
    QRadioButton* lower25 = m_clockRadios[3];
    // These units get no mixed settings, whatever cards are in place; the two uniform ones keep
    // the state they have.
    if (unit == node::kUnitUramLcs || unit == node::kUnitUramLcsEtsi) {
        lower25->setEnabled(false);
        lower12->setEnabled(false);
        return;
    }
    // A half with a Cap2 card is never offered 25 MHz.
    lower25->setEnabled(!lowerCap2);
    // With Cap2 cards only in the upper half, "All 12Mhz" and "Lower 25Mhz, Upper 12Mhz" remain;
    // only in the lower half, "All 12Mhz" and "Lower 12Mhz, Upper 25Mhz"; in both, "All 12Mhz"
    // alone, which is never disabled here.
    if (upperCap2) {
        lower12->setEnabled(false);
        all25->setEnabled(false);
    } else {
        lower12->setEnabled(true);
        all25->setEnabled(!lowerCap2);
    }
}

void CEquipmentConfigPage::ShowValues() {
    m_list->clear();
    AddRow(m_list, "Serial Number", Q(m_serial));
    AddRow(m_list, "Hardware Version", Q(m_hardware));
    AddRow(m_list, "CLEI", Q(m_clei));
    if (m_group == 2) {
        std::string_view unit = UnitTypeName(m_actualType);
        if (!unit.empty()) AddRow(m_list, "Unit Type", Q(unit));
        ShowClockChoices();
    } else if (m_group == 3) {
        AddRow(m_list, "Name", Q(m_name));
        for (auto [caption, type] : {std::pair{"Actual Type", m_actualType}, std::pair{"Config Type", m_configType}}) {
            // An own copy of the name, because StmCardTypeName may change the string in place. A
            // type without a name gets no row.
            std::string name(CardTypeName(type));
            if (name.empty()) continue;
            node::StmCardTypeName(name);
            AddRow(m_list, caption, Q(name));
        }
        m_toActual->hide();
    }
    m_list->setEnabled(true);
    SetShown(true);
}

// Shows the new code at once and then queues it; for a line shelf the next ReadValues replaces it
// with what the object holds. A code already set is not sent again.
void CEquipmentConfigPage::SetClock(int code) {
    if (code == m_clock) return;
    m_clock = code;
    CheckRadioInGroup(m_clock, std::span<QAbstractButton* const>(
                                   reinterpret_cast<QAbstractButton* const*>(m_clockRadios.data()), 4));
    DisableControls();
    if (Object()) Object()->QueueSetInt(attr::ClockProvisioning, code);
}

void CEquipmentConfigPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    if (controlId >= 1224 && controlId <= 1227) {
        // Id 1226 is index 2 and code 3. A radio that its click left unchecked is ignored.
        if (m_clockRadios[static_cast<std::size_t>(controlId - 1224)]->isChecked()) SetClock(controlId - 1223);
    } else if (controlId == 1054 && Object()) {
        DisableControls();
        Object()->QueueSetInt(attr::ConfigType, m_actualType);
    }
}

// ---- Config page of the node ----------------------------------------------------

CSystemConfigPage::CSystemConfigPage(node::CManagedObject* object) : CObjectPage(2000, object) {
    SetCaptionId(IDS_CONFIG);
    MeasureWithLists([this] { CSystemConfigPage::BuildControls(); }, QSize(420, 240), 3);
    m_list = nullptr;
    m_edit = nullptr;
}

void CSystemConfigPage::BuildControls() {
    m_list = Control(1096, MakeReportList(this));
    QGroupBox* configuration = GroupAround(this, "Configuration", m_list);
    m_edit = Control(1139, new QLineEdit(this));
    // Limits typing to 16 characters; a longer name from the node still shows whole.
    LimitTyping(m_edit, 16);
    m_edit->setMinimumWidth(ScaledToFont(QSize(200, 24), m_edit->font()).width());
    QGroupBox* name = GroupAround(this, "Node Name", m_edit);
    // Aligned, the edit keeps its own width; otherwise the layout would stretch it across the
    // group.
    name->layout()->setAlignment(m_edit, Qt::AlignLeft);
    auto* box = new QVBoxLayout(this);
    box->addWidget(configuration, 1);
    box->addWidget(name);
}

void CSystemConfigPage::OnInitDialog() {
    // The columns split the list's laid-out width.
    LayOutNow(this);
    OnInitDialogNameValue(m_list);
}

void CSystemConfigPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    m_sysName = o->GetString(attr::SysName);
    m_location = o->GetString(attr::SysLocation);
    m_software = o->GetString(attr::SoftwareVersion);
    // While the page is dirty the name is left alone here and in ShowValues, so a refresh doesn't
    // overwrite what the user typed.
    if (!IsDirty()) m_nodeName = o->GetString(attr::NodeName);
}

void CSystemConfigPage::ShowValues() {
    m_list->clear();
    AddRow(m_list, "System Name", Q(m_sysName));
    AddRow(m_list, "Location", Q(m_location));
    AddRow(m_list, "Software Version", m_software.empty() ? QString("1.01") : Q(m_software));
    if (!IsDirty()) ShowTextInEdit(m_edit, Q(m_nodeName));
    SetShown(true);
}

void CSystemConfigPage::OnCommand(int controlId, int code) {
    // Passes on each notification of the edit, not just clicks, and leaves it to SendTextOnLeave
    // to act by the code.
    if (controlId == 1139) SendTextOnLeave(code, m_edit, m_nodeName, attr::NodeName);
}

// ---- System page ------------------------------------------------------------------

CSystemPage::CSystemPage(node::CManagedObject* object) : CObjectPage(2023, object) {
    SetCaptionId(IDS_SYSTEM);
    SetTemplateSize(MeasureForm(this, [this] { CSystemPage::BuildControls(); }, QSize(420, 240)));
    m_status = nullptr;
    m_yes = m_no = nullptr;
}

void CSystemPage::BuildControls() {
    QGroupBox* configuration = MakeGroup(this, "Configuration");
    auto* save = Control(1114, new QPushButton("SAVE", configuration));
    m_status = Control(1096, new QListWidget(configuration));
    // The list serves as a one-line status field of fixed height, so a scroll bar would only take
    // room from its text.
    m_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One line of save result, with the item's own margins.
    m_status->setFixedHeight(2 * m_status->fontMetrics().height() + 2 * m_status->frameWidth());
    auto* configurationBox = new QVBoxLayout(configuration);
    configurationBox->addWidget(save, 0, Qt::AlignLeft);
    configurationBox->addWidget(m_status);
    QGroupBox* sync = MakeGroup(this, "MCP Synchronization");
    m_yes = Control(1006, new QRadioButton("Yes", sync));
    m_no = Control(1007, new QRadioButton("No", sync));
    auto* syncBox = new QHBoxLayout(sync);
    syncBox->addWidget(m_yes);
    syncBox->addWidget(m_no);
    syncBox->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(configuration);
    box->addWidget(sync);
    box->addStretch(1);
}

void CSystemPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    m_mcpSync = o->GetInt(attr::McpSync);
    m_saveCommand = o->GetInt(attr::SaveCommand);
    m_lastSave = o->GetInt(attr::LastSave);
}

void CSystemPage::ShowValues() {
    m_status->clear();
    // Values 1 to 4 select strings base + 1 to base + 4; for any other, such as 0 before the first
    // read, the line stays empty.
    if (m_lastSave >= 1 && m_lastSave <= 4)
        AddStringToList(m_status, IDS_SAVE_RESULT_BASE + static_cast<unsigned>(m_lastSave));
    CheckRadioInGroup(m_mcpSync, {m_yes, m_no});
    SetShown(true);
}

void CSystemPage::MarkSaveInProgress() {
    m_lastSave = 1;
    // Before the controls exist m_status is null, so only the value is kept; the next ShowValues
    // shows it unless ReadValues has replaced it.
    if (!IsCreated()) return;
    ShowValues();
    DisableControls();
}

void CSystemPage::SetMcpSync(int code) {
    if (code == m_mcpSync) return;
    m_mcpSync = code;
    CheckRadioInGroup(m_mcpSync, {m_yes, m_no});
    DisableControls();
    if (Object()) Object()->QueueSetInt(attr::McpSync, code);
}

void CSystemPage::OnCommand(int controlId, int code) {
    if (code != notify::BnClicked) return;
    if (controlId == 1114) {
        // The page sends no save itself: the click is handed to the hook, and without a hook it
        // has no effect.
        if (GetPageHooks().save) GetPageHooks().save();
    } else if (controlId == 1006 && m_yes->isChecked()) {
        SetMcpSync(1);
    } else if (controlId == 1007 && m_no->isChecked()) {
        SetMcpSync(2);
    }
}

// ---- Versions page of a card ------------------------------------------------------

namespace {

// The versions a card of `kind` reports, in the list's order.
std::vector<std::pair<const char*, std::uint32_t>> VersionRows(int kind) {
    // These four come first for every kind and are all that a kind without a case below shows.
    std::vector<std::pair<const char*, std::uint32_t>> rows{
        {"Operating System", 10001}, {"OS Boot Code", 10002}, {"Equipment Control", 10003}, {"EC Application Library", 10004}};
    // An id added here must lie from 10001 to 10017, since ShowValues uses id - 10001 as an index
    // into 17 strings: Trunk, 10016, is entry 15.
    switch (kind) {
        case node::kCategoryLine:
            rows.insert(rows.end(), {{"Line Card", 10017}});
            break;
        case node::kCategoryLsm:
            rows.insert(rows.end(), {{"Board Presence Scanner", 10006}, {"Trunk", 10016}, {"Address Translator", 10010},
                                     {"Test and Diagnostics", 10011}});
            break;
        case node::kCategoryNmp:
            rows.insert(rows.end(), {{"NMP", 10007}});
            break;
        case node::kCategoryMcp:
            rows.insert(rows.end(), {{"MCP", 10005}, {"Board Presence Scanner", 10006}});
            break;
        case node::kCategoryMla:
            rows.insert(rows.end(), {{"Trunk", 10016}, {"Address Translator", 10010}, {"Test and Diagnostics", 10011}});
            break;
        case node::kCategoryTrunk:
            rows.insert(rows.end(), {{"Trunk", 10016}, {"Address Translator", 10010}, {"Test and Diagnostics", 10011},
                                     {"Protection Switching", 10012}});
            break;
        default:
            break;
    }
    return rows;
}

}  // namespace

CSubsystemVersionsPage::CSubsystemVersionsPage(node::CManagedObject* object) : CObjectPage(2044, object) {
    SetCaptionId(IDS_VERSIONS);
    // The list takes the room of the tab and asks for every version of the card.
    MeasureWithLists([this] { CSubsystemVersionsPage::BuildControls(); }, QSize(420, 240),
                     static_cast<int>(VersionRows(object ? object->GetKind() : -1).size()));
    m_list = nullptr;
}

void CSubsystemVersionsPage::BuildControls() {
    m_list = Control(1261, MakeReportList(this));
    (new QVBoxLayout(this))->addWidget(GroupAround(this, "Subsystem versions", m_list));
}

void CSubsystemVersionsPage::OnInitDialog() {
    // The columns split the list's laid-out width.
    LayOutNow(this);
    OnInitDialogNameValue(m_list);
}

void CSubsystemVersionsPage::ReadValues() {
    node::CManagedObject* o = Object();
    if (!o) return;
    // Reads the whole range, ids 10001 to 10017, whatever the card's kind; VersionRows picks the
    // ones to show.
    for (std::size_t i = 0; i < m_versions.size(); ++i)
        m_versions[i] = o->GetString(attr::FirstVersion + static_cast<std::uint32_t>(i));
}

void CSubsystemVersionsPage::ShowValues() {
    // Taken before clear(), which empties the scroll ranges and so resets both positions.
    const int h = m_list->horizontalScrollBar()->value();
    const int v = m_list->verticalScrollBar()->value();
    m_list->clear();
    for (const auto& [name, id] : VersionRows(Object() ? Object()->GetKind() : -1))
        AddRow(m_list, name, Q(m_versions[id - attr::FirstVersion]));
    // A refresh does not move the user's view; lay the rows out first so the
    // scroll ranges hold them again.
    m_list->doItemsLayout();
    m_list->horizontalScrollBar()->setValue(h);
    m_list->verticalScrollBar()->setValue(v);
    m_list->setEnabled(true);
    SetShown(true);
}

}  // namespace k71q::pages
