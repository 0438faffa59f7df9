/*
 * Runs the page on which a port's tests are picked, timed, started and stopped. Three general
 * attribute ids (mode, duration, command) stand for the test settings, and a table turns them into
 * the ids of the port's kind and card type before each read or write. ReadValues loads the
 * object's values into members and ShowValues puts them into the controls; both hold back while
 * the page is dirty, so an unfinished duration survives a refresh. User actions arrive through
 * OnCommand, whose handlers call DisableControls and queue a set on the object. Writes the page
 * makes itself are bracketed by SetShown(false) and SetShown(true), which keeps OnDurationChange
 * from taking them for typing.
 */
#include "pages/TestPages.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "pages/EditText.h"

namespace k71q::pages {
namespace {

constexpr const char* kEnterInteger = "Please enter an integer.";

// Test mode values by name (the radios' order).
enum TestMode : int {
    // Values are one more than the caption's index: "Send CRC" is kModeTexts[7], so its mode is 8.
    kModeLine = 2,
    kModeTerminal = 3,
    kModeBert = 4,
    kModeSpectrum = 5,
    kModeSendCrc = 8,
    kModeSendHec = 9,
    kModePhysLoop = 11,
};

// The order must match testid::kModes and m_radios, because BuildControls walks the three with one
// index.
constexpr std::array<const char*, 11> kModeTexts{"None",     "Line",     "Terminal", "BERT",      "Spectrum", "Auto Line",
                                                 "Analog",   "Send CRC", "Send HEC", "Tone",      "Phys Loop"};

// One family: its port kind, the card types it covers (0 ends the list)
// and its mode, duration and command attributes.
struct TestFamily {
    int kind;
    // Shorter lists are padded with zeros by aggregate initialisation; a full list of six has no
    // ending 0, which is fine because the lookup is bounded by the array.
    std::array<int, 6> cardTypes;
    std::uint32_t mode, duration, command;
};

// A port kind has several rows, so kind and card type must both match, and the first match wins.
// The ids do not follow one pattern: in some rows the command id comes before the mode id (13010,
// 13011, 13009).
constexpr std::array<TestFamily, 10> kTestFamilies{{
    {node::kPortKindLine, {node::kCardCap2}, 18523, 18525, 18527},
    {node::kPortKindLine,
     {node::kCardCap4, node::kCardDmt2, node::kCardDmt4, node::kCardSdsl, node::kCardIdsl, node::kCardDmt4f},
     14025, 14026, 14027},
    {node::kPortKindTrunk, {node::kCardDs3t, node::kCardDs3t2}, 12008, 12009, 12010},
    {node::kPortKindTrunk, {node::kCardOc3t, node::kCardOc3t2}, 13010, 13011, 13009},
    {node::kPortKindLsm, {node::kCardLsm, node::kCardLsm2}, 13010, 13011, 13009},
    {node::kPortKindLsm, {node::kCardLsmt3, node::kCardLsme3}, 12008, 12009, 12010},
    {node::kPortKindLsm, {node::kCardLsmt1, node::kCardLsme1}, 14025, 14026, 14027},
    {node::kPortKindMla, {node::kCardMla, node::kCardMla2, node::kCardOc3l}, 13010, 13011, 13009},
    {node::kPortKindMla, {node::kCardMlat3, node::kCardDs3l, node::kCardE3l, node::kCardMlae3}, 12008, 12009, 12010},
    {node::kPortKindMla, {node::kCardMlat1, node::kCardMlae1}, 14025, 14026, 14027},
}};

void Tell(const char* text) {
    if (GetPageHooks().messageBox) GetPageHooks().messageBox(text);
    else QMessageBox::warning(nullptr, QString(), QString::fromUtf8(text));
}

}  // namespace

// Accepts one whole decimal int with blanks around it. On failure value is left untouched, so a
// caller can go on using what it had. "+12" gives 12, while "12x", "+-5" and a number too large
// for int are refused.
bool ParseFieldInt(const QString& text, int& value) {
    std::string s = text.trimmed().toStdString();
    // A sign of its own, as a C scan takes it.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.erase(0, 1);
    if (s.empty()) return false;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // trailing text.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    value = v;
    return true;
}

// The port is read once, here; mapping and enabling later work from these copies. A null port
// gives kind 0, the unconfigured card type and both flags false.
CTestPage::CTestPage(node::CPort* port, node::CManagedObject* object)
    : CLaidOutPage(2018, object),
      m_kind(port ? port->GetKind() : 0),
      m_cardType(port ? port->GetCardType() : node::kCardUnconfigured),
      m_t1e1(port && node::IsT1E1Port(*port)),
      m_imux(port && node::IsImuxPort(*port)) {
    SetCaptionId(3062);
    Measure({420, 240});
}

// Ids other than the three test ids, and kinds or cards without a row, come back unchanged. For
// example, a trunk port on kCardDs3t turns kTestCommandAttribute into 12010.
std::uint32_t CTestPage::MapTestAttribute(int portKind, int cardType, std::uint32_t attributeId) {
    if (attributeId != kTestModeAttribute && attributeId != kTestDurationAttribute &&
        attributeId != kTestCommandAttribute)
        return attributeId;
    for (const TestFamily& f : kTestFamilies) {
        if (f.kind != portKind) continue;
        // Card type 0 is refused explicitly, since it would otherwise match the zero padding of a
        // short list.
        if (std::find(f.cardTypes.begin(), f.cardTypes.end(), cardType) == f.cardTypes.end() || cardType == 0) continue;
        if (attributeId == kTestModeAttribute) return f.mode;
        if (attributeId == kTestDurationAttribute) return f.duration;
        return f.command;
    }
    return attributeId;
}

std::uint32_t CTestPage::MapTestAttribute(std::uint32_t attributeId) const {
    return MapTestAttribute(m_kind, m_cardType, attributeId);
}

// Takes a mode value, which counts from 1, and returns null outside the range, so a mode read from
// the object needs no check beforehand.
QAbstractButton* CTestPage::Radio(int value) const {
    if (value < 1 || value > static_cast<int>(m_radios.size())) return nullptr;
    return m_radios[static_cast<std::size_t>(value - 1)];
}

void CTestPage::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    m_atuc = Control(testid::AtucGroup, new QGroupBox("ATUC", this));
    outer->addWidget(m_atuc);
    outer->addStretch(1);
    auto* atucGrid = new QGridLayout(m_atuc);

    m_modeGroup = Control(testid::ModeGroup, new QGroupBox("Test Mode", m_atuc));
    auto* modeGrid = new QGridLayout(m_modeGroup);
    for (std::size_t i = 0; i < m_radios.size(); ++i) {
        m_radios[i] = Control(testid::kModes[i], new QRadioButton(kModeTexts[i], m_modeGroup));
        const int value = static_cast<int>(i) + 1;
        // The template's state: only "Line" and "Terminal" can be chosen.
        m_radios[i]->setEnabled(value == kModeLine || value == kModeTerminal);
        // The "None" button exists but stays hidden and out of the grid: mode 1 keeps a button,
        // and index plus one remains the mode value.
        if (i == 0) {
            m_radios[i]->hide();
            continue;
        }
        // The ten visible buttons fill two columns of five, top to bottom: "Analog" has index 6,
        // so visible is 5 and it lands in row 0, column 1.
        const int visible = static_cast<int>(i) - 1;
        modeGrid->addWidget(m_radios[i], visible % 5, visible / 5);
    }
    atucGrid->addWidget(m_modeGroup, 0, 0, 2, 1);

    m_durationGroup = Control(testid::DurationGroup, new QGroupBox("Test Duration", m_atuc));
    auto* durationRow = new QHBoxLayout(m_durationGroup);
    m_seconds = Control(testid::SecondsLabel, new QLabel("Seconds:", m_durationGroup));
    m_durationEdit = Control(testid::Duration, new QLineEdit(m_durationGroup));
    // Room for a sign and ten digits, the longest an int can be, plus a little for the frame.
    m_durationEdit->setMinimumWidth(m_durationEdit->fontMetrics().horizontalAdvance("-0000000000") + 12);
    m_seconds->setBuddy(m_durationEdit);
    durationRow->addWidget(m_seconds);
    durationRow->addWidget(m_durationEdit, 1);
    atucGrid->addWidget(m_durationGroup, 0, 1);

    m_commandGroup = Control(testid::CommandGroup, new QGroupBox("Test Command", m_atuc));
    auto* commandRow = new QHBoxLayout(m_commandGroup);
    m_start = Control(testid::Start, new QPushButton("Start", m_commandGroup));
    m_stop = Control(testid::Stop, new QPushButton("Stop", m_commandGroup));
    commandRow->addWidget(m_start);
    commandRow->addWidget(m_stop);
    atucGrid->addWidget(m_commandGroup, 1, 1, Qt::AlignTop);
}

void CTestPage::EnableModes(std::initializer_list<int> values, bool enable) {
    for (int v : values)
        if (QAbstractButton* r = Radio(v)) r->setEnabled(enable);
}

void CTestPage::OnInitDialog() {
    setMinimumSize(TemplateSize());
    // Starts from the state BuildControls left, with only Line and Terminal enabled. The checks
    // after the switch only take modes away, so they must follow it to have the last word.
    switch (m_cardType) {
        case node::kCardSdsl:
            EnableModes({kModeSpectrum, kModeSendCrc, kModeSendHec}, true);
            break;
        case node::kCardCap2:
            EnableModes({kModeLine}, false);
            EnableModes({kModeBert, kModeSpectrum}, true);
            break;
        case node::kCardCap4:
            EnableModes({kModeLine}, false);
            EnableModes({kModeBert, kModeSpectrum, kModeSendCrc, kModeSendHec, kModePhysLoop}, true);
            break;
        case node::kCardDmt4:
            EnableModes({kModeLine, kModeTerminal}, false);
            EnableModes({kModeSendCrc, kModePhysLoop}, true);
            break;
        case node::kCardDmt4f:
            // No test can be run on this card.
            EnableModes({kModeLine, kModeTerminal}, false);
            // Disabling the outer group already greys its children in Qt; disabling each one as
            // well keeps it off even if a group is enabled again.
            for (QWidget* w : std::initializer_list<QWidget*>{m_start, m_stop, m_durationEdit, m_atuc, m_modeGroup,
                                                              m_durationGroup, m_commandGroup, m_seconds})
                w->setEnabled(false);
            break;
        default:
            break;
    }
    // Only the MLA cards with a line interface of their own loop the line.
    if (m_kind == node::kPortKindMla && !m_t1e1 && m_cardType != node::kCardOc3l && m_cardType != node::kCardDs3l &&
        m_cardType != node::kCardE3l)
        EnableModes({kModeLine}, false);
    if (m_imux) {
        if (m_kind == node::kPortKindLsm) EnableModes({kModeTerminal}, false);
        else if (m_kind == node::kPortKindMla) EnableModes({kModeLine}, false);
    }
    DisableControls();
}

void CTestPage::ReadValues() {
    node::CManagedObject* object = Object();
    // While a duration is being edited, neither value is refreshed, so the mode also waits until
    // the edit ends.
    if (IsDirty() || !object) return;
    m_mode = object->GetInt(MapTestAttribute(kTestModeAttribute));
    m_duration = object->GetInt(MapTestAttribute(kTestDurationAttribute));
}

void CTestPage::ShowValues() {
    if (IsDirty()) return;
    // Our own writes are no user edits.
    SetShown(false);
    ShowTextInEdit(m_durationEdit, QString::number(m_duration));
    CheckRadioInGroup(m_mode, m_radios);
    SetShown(true);
}

void CTestPage::OnCommand(int controlId, int code) {
    if (controlId == testid::Duration) {
        if (code == notify::EnChange) OnDurationChange();
        else if (code == notify::EnKillFocus) OnDurationKillFocus();
        return;
    }
    if (code != notify::BnClicked) return;
    if (controlId == testid::Start) {
        OnStartAtuc();
        return;
    }
    if (controlId == testid::Stop) {
        OnStopAtuc();
        return;
    }
    for (std::size_t i = 0; i < testid::kModes.size(); ++i)
        if (testid::kModes[i] == controlId) OnModeClicked(static_cast<int>(i) + 1);
}

void CTestPage::OnModeClicked(int value) {
    QAbstractButton* radio = Radio(value);
    // Clicking the current mode again queues nothing. m_mode changes before the write is queued,
    // so a repeated click is already filtered here.
    if (!radio || !radio->isChecked() || value == m_mode) return;
    m_mode = value;
    CheckRadioInGroup(m_mode, m_radios);
    if (node::CManagedObject* object = Object()) {
        DisableControls();
        object->QueueSetInt(MapTestAttribute(kTestModeAttribute), m_mode);
    }
}

void CTestPage::OnDurationChange() {
    if (!IsShown()) return;
    // Text that does not parse counts as an edit too. With 60 stored, deleting the 0 makes the
    // page dirty; typing it back does not clear that, only leaving the field does.
    int value = 0;
    // Typing in progress keeps the node's values from overwriting the field.
    if (!ParseFieldInt(m_durationEdit->text(), value) || value != m_duration) SetDirty(true);
}

void CTestPage::OnDurationKillFocus() {
    int value = 0;
    if (!ParseFieldInt(m_durationEdit->text(), value)) {
        // Back to what the page had; with nothing pending it reads the node again.
        SetShown(false);
        // Pads to five characters, so 60 shows with three blanks before it; ParseFieldInt trims
        // them when the field is read again.
        m_durationEdit->setText(QString::asprintf("%5d", m_duration));
        SetShown(true);
        SetDirty(false);
        // Told last, once text and flags are settled, because the message box runs its own event
        // loop and the page can receive events meanwhile.
        Tell(kEnterInteger);
        return;
    }
    // Merely passing through the field sends nothing. An edit that ends on the old number is still
    // dirty and is therefore sent.
    if (value == m_duration && !IsDirty()) return;
    m_duration = value;
    // Cleared before the write is queued, so that later reads may refresh the page again.
    SetDirty(false);
    if (node::CManagedObject* object = Object()) {
        DisableControls();
        object->QueueSetInt(MapTestAttribute(kTestDurationAttribute), m_duration);
    }
}

// Start is value 2 of the command attribute and Stop is 3. Neither sends mode or duration, which
// were queued when they were changed.
void CTestPage::OnStartAtuc() {
    DisableControls();
    if (node::CManagedObject* object = Object()) object->QueueSetInt(MapTestAttribute(kTestCommandAttribute), 2);
}

void CTestPage::OnStopAtuc() {
    DisableControls();
    if (node::CManagedObject* object = Object()) object->QueueSetInt(MapTestAttribute(kTestCommandAttribute), 3);
}

}  // namespace k71q::pages
