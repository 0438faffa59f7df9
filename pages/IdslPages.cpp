/*
 * Two hand-laid pages: one sets a port's mode and runs its line test, the other shows and edits
 * one of eight channels at a time. Both copy node attributes into members, write them to the
 * controls with the shown flag down, and leave fields with pending edits alone on a refresh. The
 * first page tracks this twice, with the dirty flag for the mode and m_testEdit for the test
 * settings, so that editing one does not freeze the other. Apply sends changes as one list, while
 * a test goes out as separate requests whose order matters.
 */
#include "pages/IdslPages.h"

#include <QtCore/QEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <span>

#include "node/Port.h"
#include "pages/EditText.h"
#include "pages/TestPages.h"

namespace k71q::pages {
namespace {

constexpr const char* kEnterInteger = "Please enter an integer.";
constexpr const char* kEnterPositive = "Please enter a positive integer.";

constexpr std::uint32_t kIdslMode = 14055;
constexpr std::uint32_t kIdslTestMode = 14025;
constexpr std::uint32_t kIdslTestDuration = 14026;
constexpr std::uint32_t kIdslTestCommand = 14027;
constexpr std::uint32_t kElementAddress = 14030;

// These attributes belong to a channel object, not to the port that holds it.
constexpr std::uint32_t kChannelVci = 18002;
constexpr std::uint32_t kChannelMapping = 18003;
constexpr std::uint32_t kChannelInterworking = 18004;
constexpr std::uint32_t kChannelNetwork = 18005;
constexpr std::uint32_t kChannelStatus = 18006;
// Channels are numbered 1 to 8 on screen and towards the port, while m_channel runs from 0 to 7.
constexpr int kChannels = 8;

// Pairs a list text with the value the node uses. Position and value differ (Analog is at index 2
// but has value 7), so TestModeIndex and TestModeValue must do the translation.
struct IdslTestMode {
    const char* text;
    int value;
};
// The IDSL page's test list, in list order.
constexpr std::array<IdslTestMode, 10> kIdslTestModes{{
    {"Line", 2},
    {"Terminal", 3},
    {"Analog", 7},
    {"Send CRC", 8},
    {"Tone", 10},
    {"Bert B1", 12},
    {"Bert B2", 13},
    {"Bert 2B", 14},
    {"Bert 2B+D", 15},
    {"Count Repeaters", 16},
}};

// The node's value is the position plus 1: "2B Bonded" is at index 1 and stands for 2. A new entry
// in the middle would shift the meaning of those after it.
constexpr std::array<const char*, 4> kIdslModes{"2B Plus D Bonded", "2B Bonded", "2B Independent", "ISDN Compatible"};

void Tell(const char* text) {
    if (GetPageHooks().messageBox) GetPageHooks().messageBox(text);
    else QMessageBox::warning(nullptr, QString(), QString::fromUtf8(text));
}

// An edit wide enough for any int.
QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Only a minimum is set, from a sign and ten digits in the edit's own font, so the layout may
    // still widen it.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("-0000000000") + 12);
    return edit;
}

}  // namespace

// --- CIdslPage ----------------------------------------------------------------

// The port names the page's place only; the page works on the provisioning object.
CIdslPage::CIdslPage(node::CManagedObject* provisioning, node::CPort* /*port*/) : CLaidOutPage(2057, provisioning) {
    SetCaptionId(3102);
    Measure({420, 240});
}

// Gives -1 for a value that is not in the list; as a combo index that clears the selection.
int CIdslPage::TestModeIndex(int value) {
    for (std::size_t i = 0; i < kIdslTestModes.size(); ++i)
        if (kIdslTestModes[i].value == value) return static_cast<int>(i);
    return -1;
}

// Gives 0 when nothing is selected. No listed mode has the value 0, so OnStart can use it as the
// sign to send nothing.
int CIdslPage::TestModeValue(int index) {
    if (index < 0 || index >= static_cast<int>(kIdslTestModes.size())) return 0;
    return kIdslTestModes[static_cast<std::size_t>(index)].value;
}

void CIdslPage::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    auto* provisioning = new QGroupBox("Provisioning", this);
    auto* pGrid = new QGridLayout(provisioning);
    auto* modeLabel = new QLabel("IDSL Mode:", provisioning);
    m_mode = Control(idslid::IdslMode, new QComboBox(provisioning));
    // Entries go in by table order, because the index of the selection is what gets turned into
    // the node's value.
    for (const char* text : kIdslModes) m_mode->addItem(text);
    modeLabel->setBuddy(m_mode);
    m_apply = Control(idslid::Apply, new QPushButton("Apply", provisioning));
    // Stays grey until OnModeChange sees a different mode. The test has its own buttons and does
    // not touch this one.
    m_apply->setEnabled(false);
    pGrid->addWidget(modeLabel, 0, 0);
    pGrid->addWidget(m_mode, 0, 1);
    pGrid->addWidget(m_apply, 0, 2);
    // The empty fourth column takes the spare width, so the label, list and button stay together
    // on the left.
    pGrid->setColumnStretch(3, 1);
    outer->addWidget(provisioning);

    auto* test = new QGroupBox("Test", this);
    auto* tGrid = new QGridLayout(test);
    auto* testLabel = new QLabel("Test Mode: ", test);
    m_testModes = Control(idslid::TestMode, new QComboBox(test));
    for (const auto& m : kIdslTestModes) m_testModes->addItem(m.text);
    testLabel->setBuddy(m_testModes);
    auto* durationLabel = new QLabel("Test Duration (Seconds):", test);
    m_durationEdit = Control(idslid::Duration, NumberEdit(test));
    durationLabel->setBuddy(m_durationEdit);
    auto* addressLabel = new QLabel("Element Address:", test);
    m_addressEdit = Control(idslid::Address, NumberEdit(test));
    addressLabel->setBuddy(m_addressEdit);
    tGrid->addWidget(testLabel, 0, 0);
    tGrid->addWidget(m_testModes, 0, 1);
    tGrid->addWidget(durationLabel, 1, 0);
    tGrid->addWidget(m_durationEdit, 1, 1);
    tGrid->addWidget(addressLabel, 2, 0);
    tGrid->addWidget(m_addressEdit, 2, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(Control(idslid::Start, new QPushButton("Start", test)));
    buttons->addWidget(Control(idslid::Stop, new QPushButton("Stop", test)));
    buttons->addStretch(1);
    tGrid->addLayout(buttons, 3, 0, 1, 2);
    tGrid->setColumnStretch(2, 1);
    outer->addWidget(test);
    outer->addStretch(1);
}

void CIdslPage::ReadValues() {
    node::CManagedObject* object = Object();
    if (!object) return;
    // Turns the node's 1-based mode into a list index: 3 becomes 2, and 0 becomes -1, which shows
    // no selection.
    if (!IsDirty()) m_modeIndex = object->GetInt(kIdslMode) - 1;
    // Test settings that the user has touched are kept until OnStart sends them; refreshes in
    // between skip these three members.
    if (!m_testEdit) {
        m_testMode = TestModeIndex(object->GetInt(kIdslTestMode));
        m_duration = object->GetInt(kIdslTestDuration);
        m_address = object->GetInt(kElementAddress);
    }
}

void CIdslPage::ShowValues() {
    SetShown(false);
    // A mode beyond the list shows as no selection: a node value of 5 gives index 4, which is not
    // below the count of 4.
    if (!IsDirty()) m_mode->setCurrentIndex(m_modeIndex >= 0 && m_modeIndex < m_mode->count() ? m_modeIndex : -1);
    if (!m_testEdit) {
        m_testModes->setCurrentIndex(m_testMode);
        ShowTextInEdit(m_durationEdit, QString::number(m_duration));
        ShowTextInEdit(m_addressEdit, QString::number(m_address));
    }
    SetShown(true);
}

void CIdslPage::OnCommand(int controlId, int code) {
    switch (controlId) {
        case idslid::IdslMode:
            if (code == notify::CbnSelChange) OnModeChange();
            return;
        case idslid::Apply:
            if (code == notify::BnClicked) OnApply();
            return;
        case idslid::TestMode:
            // The flag is down while ShowValues fills the controls, so only changes from the user
            // count as a test edit.
            if (code == notify::CbnSelChange && IsShown()) m_testEdit = true;
            return;
        case idslid::Duration:
        case idslid::Address:
            if (code == notify::EnChange && IsShown()) m_testEdit = true;
            return;
        case idslid::Start:
            if (code == notify::BnClicked) OnStart();
            return;
        case idslid::Stop:
            if (code == notify::BnClicked) OnStop();
            return;
        default:
            return;
    }
}

void CIdslPage::OnModeChange() {
    const int index = m_mode->currentIndex();
    // Picking the entry that is already current does not make the page dirty.
    if (index == m_modeIndex) return;
    m_modeIndex = index;
    SetDirty(true);
    m_apply->setEnabled(true);
}

void CIdslPage::OnApply() {
    m_modeIndex = m_mode->currentIndex();
    std::vector<node::SetItem> items;
    // The index goes back to the node's 1-based value, so index 2 is sent as 3. Without a
    // selection nothing is collected.
    if (m_modeIndex >= 0) AddChange(Object(), kIdslMode, m_modeIndex + 1, items);
    // Cleared even when there is nothing to send, so that the next refresh reads and shows the
    // mode again.
    SetDirty(false);
    m_apply->setEnabled(false);
    // The controls are disabled only when a request really goes out; an unchanged mode ends here
    // with the page still usable.
    if (items.empty() || !Object()) return;
    DisableControls();
    Object()->QueueSetItems(std::move(items));
}

// Both texts must convert before any member changes, so a refused start leaves the stored settings
// whole. The duration may be any integer that parses, while the address must be 0 or more.
bool CIdslPage::ReadTestFields() {
    int duration = 0, address = 0;
    if (!ParseFieldInt(m_durationEdit->text(), duration)) {
        Tell(kEnterInteger);
        return false;
    }
    if (!ParseFieldInt(m_addressEdit->text(), address) || address < 0) {
        Tell(kEnterPositive);
        return false;
    }
    // A selection of -1 passes here; OnStart stops on it when it turns the index into a mode.
    m_testMode = m_testModes->currentIndex();
    m_duration = duration;
    m_address = address;
    return true;
}

void CIdslPage::OnStart() {
    if (!ReadTestFields()) return;
    const int mode = TestModeValue(m_testMode);
    // A mode that the list does not show never reaches the node.
    if (mode == 0) return;
    node::CManagedObject* object = Object();
    if (!object) return;
    // Reached only after the last early return, so a refused start keeps the user's edits. From
    // here on the next read may replace the test fields with the node's values.
    m_testEdit = false;
    DisableControls();
    // Four requests: the node takes the command only after the test's settings.
    object->QueueSetInt(kIdslTestMode, mode);
    object->QueueSetInt(kIdslTestDuration, m_duration);
    object->QueueSetInt(kElementAddress, m_address);
    // The command goes last; queued earlier, it would reach the node ahead of the settings that
    // belong to it.
    object->QueueSetInt(kIdslTestCommand, 2);
}

// Sends the command alone. m_testEdit is left as it is, so settings typed for the next test
// survive a stop.
void CIdslPage::OnStop() {
    node::CManagedObject* object = Object();
    if (!object) return;
    DisableControls();
    object->QueueSetInt(kIdslTestCommand, 3);
}

// --- CChannelsPage ------------------------------------------------------------

CChannelsPage::CChannelsPage(node::CIdslPort* port) : CLaidOutPage(2052, port), m_port(port) {
    SetCaptionId(3264);
    MeasureWithRows({420, 240}, kChannels);
}

// Takes an index from 0 and asks the port for the number one higher, so index 0 is channel 1. The
// result is null without a port or outside 0 to 7, and callers check for that.
node::CIdslChannel* CChannelsPage::ChannelObject(int index) const {
    if (!m_port || index < 0 || index >= kChannels) return nullptr;
    return &m_port->Channel(index + 1);
}

void CChannelsPage::BuildControls() {
    auto* outer = new QHBoxLayout(this);

    auto* channels = new QGroupBox("Channels", this);
    auto* cBox = new QVBoxLayout(channels);
    m_list = Control(channelid::List, new QTreeWidget(channels));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({"ID", "PVC VCI", "Status"});
    m_list->header()->setStretchLastSection(false);
    // Three equal columns, each wide enough for the widest caption.
    const QFontMetrics fm(m_list->header()->font());
    const int margin = 2 * m_list->header()->style()->pixelMetric(QStyle::PM_HeaderMargin);
    // "Invalid" is the longer of the two status texts, so it is measured along with the captions.
    int column = fm.horizontalAdvance("Invalid") + margin;
    for (const char* caption : {"ID", "PVC VCI", "Status"}) column = std::max(column, fm.horizontalAdvance(caption) + margin);
    // The 4 is slack per column, and the 3 is what SizeColumns takes off again. With a column of
    // 60 and a frame of 1 the minimum is 3 * 64 + 3 + 2 = 197, from which SizeColumns gives each
    // column (197 - 3) / 3 = 64.
    m_list->setMinimumWidth(3 * (column + 4) + 3 + 2 * m_list->frameWidth());
    // A double click does the same as the Display Channel button: it acts on the selected row.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDisplayChannel(); });
    cBox->addWidget(m_list, 1);
    m_display = Control(channelid::Display, new QPushButton("Display Channel", channels));
    cBox->addWidget(m_display, 0, Qt::AlignLeft);
    outer->addWidget(channels, 1);

    m_data = Control(channelid::DataGroup, new QGroupBox("Channel 1 Data", this));
    auto* dGrid = new QGridLayout(m_data);
    auto* vciLabel = new QLabel("PVC VCI:", m_data);
    m_vciEdit = Control(channelid::Vci, NumberEdit(m_data));
    vciLabel->setBuddy(m_vciEdit);
    auto* vciRow = new QHBoxLayout();
    vciRow->addWidget(vciLabel);
    vciRow->addWidget(m_vciEdit);
    vciRow->addStretch(1);
    dGrid->addLayout(vciRow, 0, 0, 1, 2);

    // Fills one group box with radio buttons and records them in out. The ids and out need an
    // entry for each text, all in value order, because OnRadio and CheckRadioInGroup go by
    // position.
    auto radios = [this](QGroupBox* box, std::span<const int> ids, std::initializer_list<const char*> texts,
                         std::span<QAbstractButton*> out, int columns) {
        auto* grid = new QGridLayout(box);
        std::size_t i = 0;
        for (const char* text : texts) {
            out[i] = Control(ids[i], new QRadioButton(text, box));
            const int n = static_cast<int>(i);
            // Buttons run row by row: with two columns, index 2 ("FRF.8") lands in row 1, column
            // 0.
            grid->addWidget(out[i], n / columns, n % columns);
            ++i;
        }
    };
    auto* mapping = new QGroupBox("Mapping", m_data);
    radios(mapping, channelid::kMapping, {"B1", "B2", "D"}, m_mappingButtons, 3);
    dGrid->addWidget(mapping, 1, 0);
    auto* network = new QGroupBox("Network Inter-working", m_data);
    radios(network, channelid::kNetwork, {"Enable", "Disable"}, m_networkButtons, 2);
    dGrid->addWidget(network, 1, 1);
    auto* interworking = new QGroupBox("Inter-working Function", m_data);
    radios(interworking, channelid::kInterworking,
           {"PPP_LLC", "PPP_VCMUX", "FRF.8", "FRF.5_OneToOne", "FRF.5ManyToOne", "FR_PPP_VCMUX"},
           m_interworkingButtons, 2);
    // The node does not take the FRF.5 functions from here.
    m_interworkingButtons[3]->setEnabled(false);
    m_interworkingButtons[4]->setEnabled(false);
    dGrid->addWidget(interworking, 2, 0, 1, 2);
    m_apply = Control(channelid::Apply, new QPushButton("Apply", m_data));
    m_apply->setEnabled(false);
    dGrid->addWidget(m_apply, 3, 0, 1, 2, Qt::AlignRight);
    dGrid->setRowStretch(4, 1);
    outer->addWidget(m_data);
}

void CChannelsPage::OnInitDialog() {
    setMinimumSize(TemplateSize());
    // Gives the columns a first width now; the filter installed below repeats this on each later
    // resize of the list.
    SizeColumns();
    // The layout gives the list its final width later.
    m_list->installEventFilter(this);
    DisableControls();
}

void CChannelsPage::SizeColumns() {
    // The 3 pixels held back and the rounding down keep the columns within the width: 200 gives 65
    // each, 195 in all.
    const int column = (m_list->width() - 3) / 3;
    for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, column);
}

bool CChannelsPage::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, not consumed: it goes on to the base class, so the list still
    // handles its own resize.
    if (watched == m_list && event->type() == QEvent::Resize) SizeColumns();
    return CLaidOutPage::eventFilter(watched, event);
}

void CChannelsPage::OnObjectChanged() {
    // The base class goes first so that the two calls below have the last word on the list and the
    // button.
    CLaidOutPage::OnObjectChanged();
    // The controls that pending edits keep grey stay so.
    if (IsDirty()) {
        m_list->setEnabled(false);
        m_display->setEnabled(false);
    }
}

void CChannelsPage::ReadValues() {
    if (IsDirty()) return;
    node::CIdslChannel* channel = ChannelObject(m_channel);
    if (!channel) {
        // A slot of 0 matches no button, as button values start at 1, so without a channel the
        // three groups have nothing to check.
        m_mapping = m_interworking = m_network = 0;
        return;
    }
    m_vci = channel->GetInt(kChannelVci);
    m_mapping = channel->GetInt(kChannelMapping);
    m_interworking = channel->GetInt(kChannelInterworking);
    m_network = channel->GetInt(kChannelNetwork);
}

void CChannelsPage::ShowValues() {
    // Pending edits hold back the whole display, the channel list included, and not just the
    // fields of the shown channel.
    if (IsDirty()) return;
    SetShown(false);
    CheckRadioInGroup(m_mapping, m_mappingButtons);
    CheckRadioInGroup(m_interworking, m_interworkingButtons);
    CheckRadioInGroup(m_network, m_networkButtons);
    ShowTextInEdit(m_vciEdit, QString::number(m_vci));
    // A refresh keeps the row that the user picked.
    const QTreeWidgetItem* current = m_list->currentItem();
    // The number is taken out before clear() deletes the item. Rows count from 1, so 0 can mean
    // that no row was selected.
    const int selected = current && current->isSelected() ? current->data(0, Qt::UserRole).toInt() : 0;
    m_list->clear();
    for (int number = 1; number <= kChannels; ++number) {
        node::CIdslChannel* channel = ChannelObject(number - 1);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::number(number));
        item->setData(0, Qt::UserRole, number);
        // The rows come straight from their channel objects; the members hold only the channel
        // shown on the right.
        item->setText(1, QString::number(channel ? channel->GetInt(kChannelVci) : 0));
        // Only a status of 1 reads as valid; any other value, or no channel object, gives
        // "Invalid".
        item->setText(2, channel && channel->GetInt(kChannelStatus) == 1 ? "Valid" : "Invalid");
        if (number == selected) m_list->setCurrentItem(item);
    }
    SetShown(true);
}

void CChannelsPage::OnCommand(int controlId, int code) {
    if (controlId == channelid::Vci) {
        // The edit's change notice counts only with the shown flag up, since ShowValues also sets
        // its text. Losing the focus is handled in either state.
        if (code == notify::EnChange && IsShown()) OnVciChange(false);
        else if (code == notify::EnKillFocus) OnVciChange(true);
        return;
    }
    // Apart from the edit, only clicks matter here. An id that is neither button goes to OnRadio,
    // which ignores it when it belongs to none of its groups.
    if (code != notify::BnClicked) return;
    if (controlId == channelid::Display) OnDisplayChannel();
    else if (controlId == channelid::Apply) OnApply();
    else OnRadio(controlId);
}

void CChannelsPage::OnDisplayChannel() {
    // Single selection means at most one pass. The number is copied out first because ShowValues
    // rebuilds the list and deletes the item, which must not be used after that call.
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        const int number = item->data(0, Qt::UserRole).toInt();
        // Has to be set before ReadValues, which loads whatever channel m_channel names.
        m_channel = number - 1;
        m_data->setTitle(QString("Channel %1 Data").arg(number));
        ReadValues();
        ShowValues();
    }
}

void CChannelsPage::OnRadio(int controlId) {
    // Ties a group's ids and buttons to the member that holds its value, so that one loop can
    // serve all three groups.
    struct Group {
        const int* ids;
        std::size_t count;
        QAbstractButton* const* buttons;
        int* slot;
    };
    const Group groups[] = {
        {channelid::kMapping.data(), channelid::kMapping.size(), m_mappingButtons.data(), &m_mapping},
        {channelid::kInterworking.data(), channelid::kInterworking.size(), m_interworkingButtons.data(), &m_interworking},
        {channelid::kNetwork.data(), channelid::kNetwork.size(), m_networkButtons.data(), &m_network},
    };
    for (const Group& g : groups) {
        for (std::size_t i = 0; i < g.count; ++i) {
            if (g.ids[i] != controlId) continue;
            // The value is the position plus 1: "D", the third mapping button, stores 3.
            const int value = static_cast<int>(i) + 1;
            // A button that is not checked, or one that already matches the stored value, does not
            // make the page dirty.
            if (!g.buttons[i]->isChecked() || value == *g.slot) return;
            *g.slot = value;
            CheckRadioInGroup(value, std::span<QAbstractButton* const>(g.buttons, g.count));
            MarkChannelDirty();
            return;
        }
    }
}

void CChannelsPage::OnVciChange(bool leaving) {
    int value = 0;
    // While typing, any change marks the page dirty, but m_vci moves only on a valid number: with
    // 35 stored, "35x" leaves 35 in place. On leaving, invalid text or the stored number ends the
    // call without marking.
    const bool valid = ParseFieldInt(m_vciEdit->text(), value) && value >= 0;
    if (leaving && (!valid || value == m_vci)) return;
    if (valid) m_vci = value;
    MarkChannelDirty();
}

// Locks the list and the display button together with raising the dirty flag; OnApply undoes all
// of it, so the two must be kept in step.
void CChannelsPage::MarkChannelDirty() {
    SetDirty(true);
    m_apply->setEnabled(true);
    // The shown channel cannot change while its edits are pending.
    m_display->setEnabled(false);
    m_list->setEnabled(false);
}

void CChannelsPage::OnApply() {
    int vci = 0;
    // Checked before anything changes, so after the message the page is still dirty and the edits
    // are still there.
    if (!ParseFieldInt(m_vciEdit->text(), vci) || vci < 0) {
        Tell(kEnterPositive);
        return;
    }
    m_vci = vci;
    std::vector<node::SetItem> items;
    // The edits go to the channel picked by m_channel, which could not move meanwhile because the
    // list was locked.
    node::CIdslChannel* channel = ChannelObject(m_channel);
    if (channel) {
        AddChange(channel, kChannelVci, m_vci, items);
        AddChange(channel, kChannelMapping, m_mapping, items);
        AddChange(channel, kChannelInterworking, m_interworking, items);
        AddChange(channel, kChannelNetwork, m_network, items);
    }
    // The page is unlocked even when no value differs, so that refreshes resume and another
    // channel can be chosen.
    SetDirty(false);
    m_apply->setEnabled(false);
    m_display->setEnabled(true);
    m_list->setEnabled(true);
    if (items.empty() || !channel) return;
    // Follows the two enabling calls above, because a request is now going out; with nothing to
    // send the controls stay usable.
    DisableControls();
    // The channel's own row, never the port's channel columns.
    channel->QueueSetItems(std::move(items));
}

}  // namespace k71q::pages
