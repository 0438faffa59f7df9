/*
 * Shows and edits the trace texts of one or two blocks and sends back what differs from the node.
 * On a refresh ReadValues copies the attributes into m_blocks and ShowValues fills the controls
 * from there; both do nothing while the page is dirty, so a refresh cannot overwrite typed text.
 * User input arrives through OnCommand, and Apply rereads the controls with UpdateData before it
 * collects the SET items. For the transmit and expected texts a check box stands for the CR/LF
 * ending, whose two bytes go back on when an item is built. Code that touches controls alone uses
 * kSection even for the E3 trail.
 */
#include "pages/TracePage.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <charconv>

#include "pages/EditText.h"

namespace k71q::pages {
namespace {

// The three-element arrays are indexed by the Text enum, so their order must stay transmit,
// expected, received.
struct BlockIds {
    int group, enable, disable, sizeLabel, size;
    int edits[3];   // transmit, expected, received
    int boxes[3];   // their CR/LF boxes
    int labels[3];  // their labels (0: no id)
    // A sizeAttribute of 0 means that the block has no size to read or set on the node.
    std::uint32_t enableAttribute, sizeAttribute;
    std::uint32_t texts[3];
};

// The text attributes do not rise with the index: transmit is 13023, expected 13022.
constexpr BlockIds kSection{1326, 1287, 1286, 1375, 1283, {1284, 1174, 1285}, {1101, 1102, 1103}, {0, 0, 0},
                            13020, 13021, {13023, 13022, 13024}};
// Shares no control id with kSection, because OnCommand finds the block by comparing the id with
// one block after the other.
constexpr BlockIds kPath{1327, 1289, 1288, 1376, 1290, {1291, 1175, 1292}, {1099, 1100, 1104}, {1378, 1377, 1379},
                         13030, 13031, {13033, 13032, 13034}};
// The E3 trail: block 1's controls, a fixed size that is never sent.
constexpr BlockIds kTrail{1326, 1287, 1286, 1375, 1283, {1284, 1174, 1285}, {1101, 1102, 1103}, {0, 0, 0},
                          12016, 0, {12018, 12017, 12019}};
// Takes part in framing like a size read from the node: with the CR/LF box checked an E3 text
// keeps 13 bytes of its own plus the two of the ending.
constexpr int kTrailSize = 15;
constexpr std::uint32_t kFacilityType = 13001, kLineType = 12001;
// The value of kLineType at which ApplyTrailRule opens the trail's controls.
constexpr int kG804 = 5;
constexpr const char* kTextCaptions[] = {"Transmit:", "Expected:", "Received:"};

// The explicit length keeps a zero byte inside the text instead of ending the text there.
QString FromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
// The way back from FromBytes. A character beyond Latin-1 has no byte of its own and does not
// survive this step.
std::string ToBytes(const QString& text) {
    const QByteArray latin1 = text.toLatin1();
    return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
}

// A hook, when one is set, takes the message instead of the modal box, which would block until
// somebody closes it.
void Tell(const char* text) {
    if (GetPageHooks().messageBox) GetPageHooks().messageBox(text);
    else QMessageBox::warning(nullptr, QString(), QString::fromUtf8(text));
}

}  // namespace

// The flag decides how many blocks take part, which attributes they use and whether the size can
// be edited.
CTraceDataPage::CTraceDataPage(node::CManagedObject* provisioning, bool oc3)
    : CLaidOutPage(2049, provisioning), m_oc3(oc3) {
    SetCaptionId(3263);
    Measure({420, 240});
}

// "ABC" with size 16 becomes ABC, 11 blanks, line feed, carriage return. Size 1 has no room for an
// ending and gives just "A"; a negative size returns the text unchanged.
std::string CTraceDataPage::CrLfForm(std::string text, int size) {
    if (size < 0) return text;
    const auto n = static_cast<std::size_t>(size);
    // Exactly n bytes: a longer text is cut before the ending goes on.
    text.resize(n, ' ');
    if (n >= 2) {
        text[n - 2] = '\n';
        text[n - 1] = '\r';
    }
    return text;
}

node::SetItem CTraceDataPage::MakeOctetString(std::uint32_t attributeId, const std::string& text) {
    return node::SetItem::String(attributeId, text);
}

// " 32 " gives 32; "", "0", "65" and "32x" give false and leave the caller's size as it was.
bool CTraceDataPage::ParseSize(const QString& text, int& size) {
    const std::string s = text.trimmed().toStdString();
    int value = 0;
    // Parsing stops at the first character that is not part of the number without reporting an
    // error, so only the comparison of `end` rejects "32x".
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 1 || value > kMaxSize) return false;
    size = value;
    return true;
}

// Both blocks are built on every port; OnInitDialog hides the Path block and disables the size on
// an E3 port.
void CTraceDataPage::BuildControls() {
    auto* page = new QGridLayout(this);
    for (int b = 0; b < 2; ++b) {
        const BlockIds& ids = b == 0 ? kSection : kPath;
        auto* box = Control(ids.group, new QGroupBox(b == 0 ? (m_oc3 ? "Section" : "Trail") : "Path", this));
        auto* grid = new QGridLayout(box);
        // Radio buttons exclude each other within one parent, so giving each block its own box
        // keeps the two Enable/Disable pairs independent.
        grid->addWidget(Control(ids.enable, new QRadioButton("Enable", box)), 0, 0);
        grid->addWidget(Control(ids.disable, new QRadioButton("Disable", box)), 0, 1);
        auto* sizeLabel = Control(ids.sizeLabel, new QLabel("Size:", box));
        grid->addWidget(sizeLabel, 0, 2, Qt::AlignRight);
        auto* size = Control(ids.size, new QComboBox(box));
        size->setEditable(true);
        size->setInsertPolicy(QComboBox::NoInsert);
        size->addItems({"16", "64"});
        // What is typed is the size: "6" must not become "64" from the list.
        size->setCompleter(nullptr);
        // textEdited fires for the user's typing only, so a text set by the program does not come
        // back as a size change.
        connect(size->lineEdit(), &QLineEdit::textEdited, this,
                [this, id = ids.size] { Notify(id, notify::CbnEditChange); });
        grid->addWidget(size, 0, 3);
        for (int t = 0; t < 3; ++t) {
            auto* label = new QLabel(kTextCaptions[t], box);
            if (ids.labels[t] != 0) Control(ids.labels[t], label);
            grid->addWidget(label, t + 1, 0);
            auto* edit = Control(ids.edits[t], new QLineEdit(box));
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(kMaxSize, QChar('M'))) / 2);
            if (t == kReceived) edit->setReadOnly(true);
            else LimitTyping(edit, kMaxSize);
            grid->addWidget(edit, t + 1, 1, 1, 3);
            auto* crlf = Control(ids.boxes[t], new QCheckBox("CR/LF", box));
            // The received side only reports: its box mirrors the ending and cannot be clicked.
            if (t == kReceived) crlf->setEnabled(false);
            grid->addWidget(crlf, t + 1, 4);
        }
        grid->setColumnStretch(1, 1);
        page->addWidget(box, b, 0);
    }
    auto* apply = Control(kIdApplyChanges, new QPushButton("Apply Changes", this));
    apply->setEnabled(false);
    page->addWidget(apply, 2, 0, Qt::AlignRight);
    page->setRowStretch(3, 1);
}

void CTraceDataPage::OnInitDialog() {
    setMinimumSize(TemplateSize());
    if (!m_oc3) {
        for (int id : {kSection.sizeLabel, kSection.size})
            if (QWidget* w = FindControl(this, id)) w->setEnabled(false);
        // Block 2 is the Path block: not on an E3 port.
        if (QWidget* path = FindControl(this, kPath.group)) path->setVisible(false);
    }
    DisableControls();
}

void CTraceDataPage::ReadValues() {
    node::CManagedObject* object = Object();
    if (!object || IsDirty()) return;
    for (int b = 0; b < Blocks(); ++b) {
        // The trail borrows the Section controls but has attributes of its own, so wherever
        // attributes are used, here and in Apply, kTrail must be picked.
        const BlockIds& ids = !m_oc3 ? kTrail : b == 0 ? kSection : kPath;
        Block& block = m_blocks[static_cast<std::size_t>(b)];
        block.transmit = object->GetString(ids.texts[kTransmit]);
        block.expected = object->GetString(ids.texts[kExpected]);
        block.received = object->GetString(ids.texts[kReceived]);
        block.size = ids.sizeAttribute != 0 ? object->GetInt(ids.sizeAttribute) : kTrailSize;
        block.enable = object->GetInt(ids.enableAttribute);
    }
}

void CTraceDataPage::ShowValues() {
    if (IsDirty()) return;
    // ApplyTextLimit marks the page dirty while it counts as shown. Without this switch a mere
    // refresh would look like an edit and stop the refreshes after it.
    SetShown(false);
    if (m_oc3 && Object()) {
        const bool sonet = Object()->GetInt(kFacilityType) == 1;
        if (auto* box = qobject_cast<QGroupBox*>(FindControl(this, kSection.group))) box->setTitle(sonet ? "Section" : "RS");
        if (auto* box = qobject_cast<QGroupBox*>(FindControl(this, kPath.group))) box->setTitle(sonet ? "Path" : "HP");
    }
    ShowBlock(0);
    ApplyTrailRule();
    if (m_oc3) ShowBlock(1);
    SetShown(true);
}

// The received edit and box are left out: they are read-only and disabled from the start.
void CTraceDataPage::ApplyTrailRule() {
    if (m_oc3 || !Object()) return;
    const bool g804 = Object()->GetInt(kLineType) == kG804;
    for (int id : {kSection.enable, kSection.disable, kSection.edits[kTransmit], kSection.edits[kExpected],
                   kSection.boxes[kTransmit], kSection.boxes[kExpected]})
        if (QWidget* w = FindControl(this, id)) w->setEnabled(g804);
}

// The order matters for each text: the box is set from the ending, ApplyTextLimit reads the box
// and blanks the ending, and only then does the text go into the edit.
void CTraceDataPage::ShowBlock(int b) {
    const BlockIds& ids = b == 0 ? kSection : kPath;
    Block& block = m_blocks[static_cast<std::size_t>(b)];
    if (auto* combo = qobject_cast<QComboBox*>(FindControl(this, ids.size)))
        ShowTextInEdit(combo->lineEdit(), QString::number(block.size));
    // Pointers, because the blanking has to change the strings in m_blocks and not copies of them.
    std::string* texts[] = {&block.transmit, &block.expected};
    for (int t : {kTransmit, kExpected}) {
        SetCrLfBox(ids.boxes[t], *texts[t], block.size);
        ApplyTextLimit(ids.boxes[t], ids.edits[t], *texts[t], block.size);
        if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, ids.edits[t])))
            ShowTextInEdit(edit, FromBytes(*texts[t]));
    }
    SetCrLfBox(ids.boxes[kReceived], block.received, block.size);
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, ids.edits[kReceived])))
        ShowTextInEdit(edit, FromBytes(block.received));
    auto* enable = qobject_cast<QAbstractButton*>(FindControl(this, ids.enable));
    auto* disable = qobject_cast<QAbstractButton*>(FindControl(this, ids.disable));
    CheckRadioInGroup(block.enable, {enable, disable});
}

// A full-length text with another ending may be one whose ending ApplyTextLimit has already
// blanked. Unchecking the box for it would lose the ending when the same values are shown twice.
void CTraceDataPage::SetCrLfBox(int boxId, const std::string& text, int size) {
    auto* box = qobject_cast<QCheckBox*>(FindControl(this, boxId));
    if (!box || size < 0) return;
    const auto n = static_cast<std::size_t>(size);
    if (text.size() != n) {
        box->setChecked(false);
    } else if (n >= 2 && text[n - 2] == '\n' && text[n - 1] == '\r') {
        box->setChecked(true);
    }
    // Exactly n bytes with another ending: the box stays as it is.
}

// Size 16 allows 14 typed characters with the box checked and 16 without.
void CTraceDataPage::ApplyTextLimit(int boxId, int editId, std::string& text, int size) {
    if (IsShown()) MarkDirty();
    auto* box = qobject_cast<QCheckBox*>(FindControl(this, boxId));
    auto* edit = qobject_cast<QLineEdit*>(FindControl(this, editId));
    if (box && box->isChecked()) {
        SetLimit(edit, size - 2);
        // Only a text that fills the whole size has its last two bytes blanked; CrLfForm later
        // writes the ending over the same two positions.
        if (size >= 2 && text.size() == static_cast<std::size_t>(size)) text.replace(text.size() - 2, 2, "  ");
    } else {
        SetLimit(edit, size);
    }
}

void CTraceDataPage::SetLimit(QLineEdit* edit, int limit) { LimitTyping(edit, limit); }

// Works on a copy, so a size refused with a prompt leaves all of m_blocks as it was. The enable
// values are not read here, since OnCommand stores them at the click.
bool CTraceDataPage::UpdateData(bool prompt) {
    std::array<Block, 2> taken = m_blocks;
    for (int b = 0; b < Blocks(); ++b) {
        const BlockIds& ids = b == 0 ? kSection : kPath;
        Block& block = taken[static_cast<std::size_t>(b)];
        std::string* texts[] = {&block.transmit, &block.expected, &block.received};
        for (int t : {kTransmit, kExpected, kReceived})
            if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, ids.edits[t]))) *texts[t] = ToBytes(edit->text());
        if (!m_oc3) continue;  // the trail's size is fixed
        auto* combo = qobject_cast<QComboBox*>(FindControl(this, ids.size));
        if (combo && !ParseSize(combo->currentText(), block.size)) {
            // Without a prompt a half-typed or empty size keeps the last good one, the texts are
            // still taken and the result is true.
            if (!prompt) {
                block.size = m_blocks[static_cast<std::size_t>(b)].size;
                continue;
            }
            Tell(kBadSize);
            combo->setFocus();
            return false;
        }
    }
    // Assigning a std::array goes element by element, so the pointers into m_blocks that OnCommand
    // holds stay valid.
    m_blocks = std::move(taken);
    return true;
}

void CTraceDataPage::AddText(std::uint32_t attributeId, std::string text, int boxId, int size,
                             std::vector<node::SetItem>& items) {
    auto* box = qobject_cast<QCheckBox*>(FindControl(this, boxId));
    // Framing comes before the comparison because the node's string includes the ending; compared
    // bare, an untouched text would count as changed.
    if (box && box->isChecked()) text = CrLfForm(std::move(text), size);
    if (Object() && text != Object()->GetString(attributeId)) items.push_back(MakeOctetString(attributeId, text));
}

void CTraceDataPage::Apply() {
    if (!UpdateData(true)) return;
    // A size typed just before Apply may not have reached the texts yet, as the box need not have
    // lost the focus.
    if (m_sizeTyped) FrameSectionTexts();
    node::CManagedObject* object = Object();
    std::vector<node::SetItem> items;
    for (int b = 0; b < Blocks(); ++b) {
        const BlockIds& ids = !m_oc3 ? kTrail : b == 0 ? kSection : kPath;
        const Block& block = m_blocks[static_cast<std::size_t>(b)];
        AddChange(object, ids.enableAttribute, block.enable, items);
        if (ids.sizeAttribute != 0) AddChange(object, ids.sizeAttribute, block.size, items);
        AddText(ids.texts[kExpected], block.expected, ids.boxes[kExpected], block.size, items);
        AddText(ids.texts[kTransmit], block.transmit, ids.boxes[kTransmit], block.size, items);
    }
    ApplyCollected(std::move(items));
}

// A size chosen or typed is a change. The Section texts take a chosen size
// at once, a typed one when the box is left or at Apply, not digit by digit
// ("32" passes through 3); the Path texts take theirs at the next refresh.
void CTraceDataPage::OnSize(int block, int code) {
    if (code == notify::CbnSelChange || code == notify::CbnEditChange) {
        if (!IsShown()) return;
        MarkDirty();
        if (block != 0) return;
        m_sizeTyped = code == notify::CbnEditChange;
        if (!m_sizeTyped) FrameSectionTexts();
    } else if (code == notify::CbnKillFocus && block == 0 && m_sizeTyped) {
        FrameSectionTexts();
    }
}

// UpdateData comes first, since it brings the new size into m_blocks and the limits below are
// taken from there.
void CTraceDataPage::FrameSectionTexts() {
    m_sizeTyped = false;
    UpdateData(false);
    Block& block = m_blocks[0];
    std::string* texts[] = {&block.transmit, &block.expected};
    for (int t : {kTransmit, kExpected}) ApplyTextLimit(kSection.boxes[t], kSection.edits[t], *texts[t], block.size);
}

// Each control id belongs to one block, so the first match handles the notification and returns.
void CTraceDataPage::OnCommand(int controlId, int code) {
    if (controlId == kIdApplyChanges) {
        if (code == notify::BnClicked) Apply();
        return;
    }
    for (int b = 0; b < 2; ++b) {
        const BlockIds& ids = b == 0 ? kSection : kPath;
        Block& block = m_blocks[static_cast<std::size_t>(b)];
        std::string* texts[] = {&block.transmit, &block.expected, &block.received};
        for (int t : {kTransmit, kExpected, kReceived}) {
            if (controlId != ids.edits[t]) continue;
            if (code == notify::EnChange && t != kReceived && IsShown()) MarkDirty();
            if (code == notify::EnKillFocus) {
                // Copied first because UpdateData overwrites the very string that texts[t] points
                // to.
                const std::string before = *texts[t];
                if (UpdateData(false) && *texts[t] != before) MarkDirty();
            }
            return;
        }
        if (controlId == ids.size) {
            OnSize(b, code);
            return;
        }
        if ((controlId == ids.enable || controlId == ids.disable) && code == notify::BnClicked) {
            const std::int32_t value = controlId == ids.enable ? 1 : 2;
            // A click on the button already chosen is no change and must not make the page dirty.
            if (block.enable == value) return;
            block.enable = value;
            CheckRadioInGroup(value, {qobject_cast<QAbstractButton*>(FindControl(this, ids.enable)),
                                      qobject_cast<QAbstractButton*>(FindControl(this, ids.disable))});
            MarkDirty();
            return;
        }
        for (int t : {kTransmit, kExpected}) {
            if (controlId == ids.boxes[t] && code == notify::BnClicked) {
                // No MarkDirty is needed here: ApplyTextLimit does it itself while the page is
                // shown.
                ApplyTextLimit(ids.boxes[t], ids.edits[t], *texts[t], block.size);
                return;
            }
        }
    }
}

}  // namespace k71q::pages
