/*
 * Shows shelves and cards as grids of slot controls and turns clicks on them into object windows.
 * Create builds the controls under consecutive ids, Layout places them inside the bar, and a
 * posted redisplay command reaches OnRedisplay through event(). The redisplay code writes colours,
 * captions and port details where they differ and joins the results into one flag, from which
 * FinishUpdate decides whether to repaint. Entries of m_controls stay in id order and may be null,
 * so their users test the pointer first.
 */
#include "shell/SlotPanel.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include <algorithm>
#include <string>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "platform/winmsg/Commands.h"
#include "shell/MainFrame.h"
#include "shell/NavBar.h"
#include "shell/ObjectWindow.h"

namespace k71q::shell {

namespace {

constexpr int kRedisplay = 32781;

// The card type's display name, "LC"/"MLA"/... fallbacks left to the caller.
std::string TypeName(int type) {
    std::string name = node::CardTypeString(type);
    node::StmCardTypeName(name);
    return name;
}

// Fills up with spaces on the right so that a number appended next starts at the eighth character:
// "LC" gets five spaces before its number. Longer text is not cut.
std::string PadTo7(std::string text) {
    if (text.size() < 7) text.append(7 - text.size(), ' ');
    return text;
}

}  // namespace

// ---- CSlotPanel ---------------------------------------------------------------------

CSlotPanel::CSlotPanel(int templateId, CNavBar* owner, CMainFrame* frame)
    : QWidget(owner ? owner->Client() : nullptr), m_owner(owner), m_frame(frame), m_templateId(templateId) {
    setObjectName(QStringLiteral("Panel%1").arg(templateId));
    m_binding = std::make_unique<WindowBinding>(this);
}

CSlotPanel::~CSlotPanel() {
    // No post may reach the panel while its controls go.
    m_binding.reset();
}

// Returns false when a control could not be created, but the panel is shown all the same with the
// controls that were.
bool CSlotPanel::Create(int firstId, int count, const std::vector<int>& extraIds) {
    m_firstId = firstId;
    m_slotCount = count;
    m_extraIds = extraIds;
    bool all = true;
    for (int i = 0; i < count + static_cast<int>(extraIds.size()); ++i) {
        int id = i < count ? firstId + i : extraIds[static_cast<std::size_t>(i - count)];
        auto slot = std::make_unique<CQKSlot>();
        if (!slot->Create(this, id)) {
            all = false;
            slot.reset();
        }
        // A failed control leaves a null entry, because Control() and the panels find a control by
        // its position; skipping it would shift the ones behind it.
        m_controls.push_back(std::move(slot));
    }
    move(0, 0);
    raise();
    show();
    return all;
}

// The plain cells come first in m_controls and the extras follow. In the rack 14 controls less one
// extra make 13 cells, so id 1016 gives index 0, id 1028 gives index 12 and the extra id 1029
// gives index 13. The result is also null for an id whose control failed to be created.
CQKSlot* CSlotPanel::Control(int controlId) const {
    const int cells = static_cast<int>(m_controls.size() - m_extraIds.size());
    int index = -1;
    if (controlId >= m_firstId && controlId < m_firstId + cells) index = controlId - m_firstId;
    for (std::size_t k = 0; index < 0 && k < m_extraIds.size(); ++k)
        if (m_extraIds[k] == controlId) index = cells + static_cast<int>(k);
    if (index < 0 || index >= static_cast<int>(m_controls.size())) return nullptr;
    return m_controls[static_cast<std::size_t>(index)].get();
}

bool CSlotPanel::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        // The low word of wParam carries the command id; the high word is masked off because it
        // can hold a notification code. Other window messages end here too and never reach
        // QWidget.
        if (m.message == winmsg::WM_COMMAND && (m.wParam & 0xFFFF) == kRedisplay) OnRedisplay();
        return true;
    }
    // Enter and Escape never close a panel.
    return QWidget::event(e);
}

// A view counts as showing the object when both point to the same instance. Nothing opens without
// an object or a main frame.
void CSlotPanel::OpenObjectWindow(node::ObjectRef object) {
    if (!object || !m_frame) return;
    for (CPelmView* view : AllViews(m_frame->MdiArea())) {
        if (view->Document().Object() != object.get()) continue;
        QMdiSubWindow* child = view->ChildFrame();
        // A minimized child is restored first; activating it alone would leave it as an icon.
        if (child->isMinimized()) child->showNormal();
        m_frame->MdiArea()->setActiveSubWindow(child);
        child->raise();
        return;
    }
    // The namespace is spelled out because the member of the same name hides the free function and
    // would call itself.
    shell::OpenObjectWindow(*m_frame, std::move(object));
}

// Takes the joined result of one redisplay. Without a change there is no repaint and no count, so
// frequent redisplay commands cost little while the node is quiet.
void CSlotPanel::FinishUpdate(bool changed) {
    if (!changed) return;
    ++m_updates;
    // New captions may need wider cells than the bar gives them.
    if (m_owner) m_owner->UpdateMinimumSize();
    update();
}

// Starts from 1 by 1, so a range without controls still gives a usable cell. The range is cut at
// the end of m_controls, and null entries add nothing.
QSize CSlotPanel::LargestCell(int first, int count) const {
    QSize cell(1, 1);
    for (int i = first; i < first + count && i < static_cast<int>(m_controls.size()); ++i)
        if (const CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get()) cell = cell.expandedTo(slot->CaptionFitSize());
    return cell;
}

// The two colours are compared separately, so a new text colour does not set the background again.
bool CSlotPanel::SetColorsIfChanged(CQKSlot& slot, std::uint32_t text, std::uint32_t back) {
    bool changed = false;
    if (slot.GetForeColor() != text) {
        slot.SetForeColor(text);
        changed = true;
    }
    if (slot.GetBackColor() != back) {
        slot.SetBackColor(back);
        changed = true;
    }
    return changed;
}

bool CSlotPanel::SetCaptionIfChanged(CQKSlot& slot, const std::string& caption) {
    if (slot.GetCaption() == caption) return false;
    slot.SetCaption(caption);
    return true;
}

// ---- CShelfPanel --------------------------------------------------------------------

void CShelfPanel::Layout(const QRect& rect) {
    QRect r = rect.adjusted(5, 5, -5, -5);
    // The panel takes its size before CellWidth() is asked, since that divides the current width.
    // A bar area 513 pixels wide leaves a panel of 503, and 25 slots then get 20 pixels each with
    // 3 left over.
    setGeometry(r);
    const int count = std::max(1, GetSlotCount());
    const int cell = CellWidth();
    for (int i = 0; i < static_cast<int>(m_controls.size()) && i < count; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) break;
        slot->Widget()->setGeometry(i * cell, 0, cell, r.height());
    }
    // Comes last because the extras are placed by the panel's new size.
    LayoutExtras();
}

int CShelfPanel::CellWidth() { return width() / std::max(1, GetSlotCount()); }

// Layout gives the cells equal widths, so the widest caption sets the width for the whole row: 25
// cells whose largest needs 18 by 60 make 450 by 60.
QSize CShelfPanel::MinimumPanelSize() {
    const int count = std::max(1, GetSlotCount());
    QSize cell = LargestCell(0, std::min(count, static_cast<int>(m_controls.size())));
    // The line shelf's number sits in the free last cell.
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) cell = cell.expandedTo(label->sizeHint());
    return {count * cell.width(), cell.height()};
}

// The slot counts from 1 and the card from 0, so slot 3 opens card 2. A port above 0 opens that
// port's window instead of the card's; a missing shelf, card or port opens nothing.
void CShelfPanel::OpenSlotWindow(node::CShelf* shelf, int slot, int port) {
    if (!shelf) return;
    node::CCard* card = shelf->GetCard(slot - 1);
    if (!card) return;
    if (port > 0) {
        node::Ref<node::CPort> p = card->GetPortRef(port);
        if (!p) return;
        OpenObjectWindow(node::ObjectRef(p));
        return;
    }
    OpenObjectWindow(node::ObjectRef(static_cast<node::CManagedObject*>(card)));
}

// The shelf must not be null; callers test it first. Captions are left to them, because each kind
// of shelf builds its own.
bool CShelfPanel::RedisplaySlots(node::CShelf* shelf) {
    const int n = GetSlotCount();
    // m_lastSlotCount starts at 0, so the first redisplay with slots also makes the bar fit the
    // panel again.
    if (n != m_lastSlotCount) {
        m_lastSlotCount = n;
        if (m_owner) m_owner->ResizePanel();
    }
    bool changed = false;
    // On an STM node the controls of shelf index 0 start at card 1: control 0 shows card 1,
    // control 1 shows card 2. CControlShelfPanel::OnSlotClicked makes the same shift, and the two
    // must stay in step or a click opens the neighbour's card.
    const bool stmControl = shelf->ShelfIndex() == 0 && node::IsStmNode();
    for (int i = 0; i < n && i < static_cast<int>(m_controls.size()); ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) break;
        node::CCard* card = shelf->GetCard(stmControl ? i + 1 : i);
        // A position without a card keeps the colours and ports it last had.
        if (!card) continue;
        std::uint32_t text = 0xFFFFFF, back = 0;
        card->GetColors(text, back);
        // The |= still makes the call after an earlier change; a short-circuiting || would leave
        // the later slots stale.
        changed |= SetColorsIfChanged(*slot, text, back);
        const int ports = card->GetPortCount();
        slot->SetNumPorts(static_cast<short>(ports));
        for (int p = 1; p <= ports; ++p) {
            // White and an empty name stand in for a port that the card does not return.
            std::uint32_t colour = 0xFFFFFF, unused = 0;
            std::string name;
            if (node::Ref<node::CPort> port = card->GetPortRef(p)) {
                port->GetColors(colour, unused);
                name = port->GetKindName();
            }
            // The card counts its ports from 1 and the control from 0, so port 3 is written at
            // index 2.
            const auto index = static_cast<short>(p - 1);
            if (static_cast<std::uint32_t>(slot->GetPortColor(index)) != colour) {
                slot->SetPortColor(index, static_cast<std::int32_t>(colour));
                changed = true;
            }
            if (slot->GetPortName(index) != name) {
                slot->SetPortName(index, name);
                changed = true;
            }
        }
    }
    return changed;
}

// ---- CRackPanel ---------------------------------------------------------------------

bool CRackPanel::Create() {
    // Ids 1016 to 1028 are the 13 shelves in the order of kCaptions; the extra 1029 is the header,
    // whose click opens the system object.
    bool ok = CSlotPanel::Create(1016, 13, {1029});
    static const char* const kCaptions[] = {"MCS",  "LCS1", "LCS2", "LCS3",  "LCS4",  "LCS5", "LCS6",
                                             "LCS7", "LCS8", "LCS9", "LCS10", "LCS11", "LCS12"};
    for (int i = 0; i < 13; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) continue;
        slot->SetCaption(kCaptions[i]);
        slot->SetEventCallback([this, i](slotctl::SlotEventId event, short) { OnClicked(i, event); });
    }
    if (CQKSlot* header = Control(1029)) {
        header->SetCaption("");
        header->SetEventCallback([this](slotctl::SlotEventId event, short) {
            if (event == slotctl::SlotEventId::Clicked)
                OpenObjectWindow(node::ObjectRef(static_cast<node::CManagedObject*>(node::CSystem::GetSystem())));
        });
    }
    move(5, 5);
    // Rack cells are wider than tall: their captions read across.
    for (auto& slot : m_controls)
        if (slot) slot->SetVertical(false);
    return ok;
}

QSize CRackPanel::MinimumPanelSize() {
    // Shelf captions read across, one line high, whichever way a cell draws
    // now: a minimum that followed the drawing could turn the rack upright.
    QSize cell(1, 1);
    // Leaves the header out, as it spans two columns. The rack is three columns by five rows: a
    // caption 40 wide in a font 14 high needs a cell of 46 by 18, which makes the panel at least
    // 138 by 90.
    for (int id = 1016; id <= 1028; ++id) {
        if (CQKSlot* slot = Control(id)) {
            const QFontMetrics fm(slot->GetFont());
            const QString caption = QString::fromLatin1(slot->GetCaption().c_str());
            cell = cell.expandedTo(QSize(fm.horizontalAdvance(caption) + 6, fm.height() + 4));
        }
    }
    return {3 * cell.width(), 5 * cell.height()};
}

// The index counts from 0 with the control shelf first. The bar commands of the line shelves are
// taken as consecutive, so index 3 sends cmd::Lcs1 + 2, the one for LCS3.
void CRackPanel::OnClicked(int index, slotctl::SlotEventId event) {
    if (event == slotctl::SlotEventId::Clicked) {
        OpenShelfWindow(index + 1);
        return;
    }
    // A right click toggles the shelf's bar.
    if (CNavBars* bars = CNavBars::Of(m_frame)) bars->OnCommand(index == 0 ? cmd::Mcs : cmd::Lcs1 + index - 1);
}

// Number 1 is the control shelf and 2 to 13 are line shelves 0 to 11, so 4 opens line shelf 2.
// Other numbers, and shelves the system does not have, open nothing.
void CRackPanel::OpenShelfWindow(int n) {
    node::CSystem* system = node::CSystem::GetSystem();
    node::CShelf* shelf = nullptr;
    if (n == 1) shelf = system->GetControlShelf();
    else if (n >= 2 && n <= 13) shelf = system->GetLineShelf(n - 2);
    if (shelf) OpenObjectWindow(node::ObjectRef(static_cast<node::CManagedObject*>(shelf)));
}

void CRackPanel::Layout(const QRect& rect) {
    QRect r = rect.adjusted(5, 5, -5, -5);
    setGeometry(r);
    const int cw = r.width() / 3, rh = r.height() / 5;
    auto place = [this](int id, int x, int y, int w, int h) {
        if (CQKSlot* slot = Control(id)) {
            // A caption reads across a cell that is wider than tall.
            slot->SetVertical(w <= h);
            slot->Widget()->setGeometry(x, y, w, h);
        }
    };
    // The first row holds the control shelf on the left and the header over the other two columns.
    // The line shelves run down the columns in fours below it: k = 5 lands in column 1, row 2, and
    // is LCS6.
    place(1016, 0, 0, cw, rh);
    for (int k = 0; k < 12; ++k) place(1017 + k, (k / 4) * cw, (k % 4 + 1) * rh, cw, rh);
    place(1029, cw, 0, 2 * cw, rh);
}

void CRackPanel::OnRedisplay() {
    node::CSystem* system = node::CSystem::GetSystem();
    if (!system) return;
    bool changed = false;
    // Stops before the header, which keeps its creation-time look.
    for (int i = 0; i < 13; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) continue;
        node::CShelf* shelf = i == 0 ? static_cast<node::CShelf*>(system->GetControlShelf())
                                     : static_cast<node::CShelf*>(system->GetLineShelf(i - 1));
        if (shelf) {
            std::uint32_t text = 0, back = 0;
            shelf->GetColors(text, back);
            changed |= SetColorsIfChanged(*slot, text, back);
        } else {
            // A line shelf that is gone gets its plain name back and turns grey.
            changed |= SetCaptionIfChanged(*slot, "LCS" + std::to_string(i));
            changed |= SetColorsIfChanged(*slot, 0x646464, 0xC0C0C0);
        }
    }
    FinishUpdate(changed);
}

// ---- CControlShelfPanel -------------------------------------------------------------

bool CControlShelfPanel::Create() {
    bool ok = CSlotPanel::Create(1028, 18);
    static const char* const kCaptions[] = {"NMP", "NMP", "MCP", "MCP", "DS3 ", "DS3 "};
    for (int i = 0; i < 18; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) continue;
        // The first six positions have fixed captions; from there the count restarts, so i = 6 is
        // MLA1 and i = 17 is MLA12. These captions hold until a redisplay finds cards.
        slot->SetCaption(i < 6 ? std::string(kCaptions[i]) : "MLA" + std::to_string(i - 5));
        // Hidden until OnRedisplay knows how many slots the shelf has.
        slot->Widget()->hide();
        slot->SetEventCallback([this, i](slotctl::SlotEventId event, short port) {
            if (event == slotctl::SlotEventId::Clicked) OnSlotClicked(i + 1, port);
        });
    }
    move(5, 5);
    return ok;
}

// OpenSlotWindow takes one off again: slot 1 opens card 1 on an STM node and card 0 on others.
void CControlShelfPanel::OnSlotClicked(int slot, int port) {
    node::CControlShelf* shelf = node::CSystem::GetSystem()->GetControlShelf();
    OpenSlotWindow(shelf, node::IsStmNode() ? slot + 1 : slot, port);
}

void CControlShelfPanel::OnRedisplay() {
    node::CControlShelf* shelf = node::CSystem::GetSystem()->GetControlShelf();
    if (!shelf) return;
    bool changed = RedisplaySlots(shelf);
    QFont mlaFont;
    if (CQKSlot* c = Control(1038)) mlaFont = c->GetFont();
    const bool stm = node::IsStmNode();
    const int count = std::min(shelf->GetSlotCount(), static_cast<int>(m_controls.size()));
    for (int i = 0; i < count; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) continue;
        // Shown before the card is looked up, so an empty position stays visible with its old
        // caption.
        slot->Widget()->show();
        node::CCard* card = shelf->GetCard(stm ? i + 1 : i);
        if (!card) continue;
        int t = card->GetType();
        // A type beyond the known range is treated as unconfigured and gets the generic caption.
        if (t > node::kCardTypeLast) t = node::kCardUnconfigured;
        // The caption follows the card's own position, not the control's index, as the two differ
        // on an STM node. An unconfigured card at position 7 reads "MLA", four spaces and "2".
        const int k = card->Position();
        std::string caption;
        if (k <= 1) caption = "NMP";
        else if (k <= 3) caption = "MCP";
        else if (k <= 5) caption = t == node::kCardUnconfigured ? "TRK" : TypeName(t);
        else caption = PadTo7(t == node::kCardUnconfigured ? "MLA" : TypeName(t)) + std::to_string(k - 5);
        if (k == 6) slot->SetFont(mlaFont);
        changed |= SetCaptionIfChanged(*slot, caption);
    }
    FinishUpdate(changed);
}

// ---- CLineShelfPanel ----------------------------------------------------------------

bool CLineShelfPanel::Create() {
    bool ok = CSlotPanel::Create(1018, 25);
    for (int i = 0; i < 25; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) continue;
        // The last of the 25 controls is the LSM; on a shorter shelf OnRedisplay moves that
        // caption to the last used slot.
        slot->SetCaption(i < 24 ? "LC " + std::to_string(i + 1) : std::string("LSM"));
        slot->Widget()->hide();
        slot->SetEventCallback([this, i](slotctl::SlotEventId event, short port) {
            if (event == slotctl::SlotEventId::Clicked) OnSlotClicked(i + 1, port);
        });
    }
    // The slot count follows the shelf; keep the controls the template has.
    m_slotCount = GetSlotCount();
    m_number = new QLabel(QString::number(m_index + 1), this);
    m_number->setProperty("controlId", 1043);
    // LayoutExtras aligns the label by its width, so the label has to fit its text before the
    // first layout.
    m_number->adjustSize();
    move(5, 5);
    return ok;
}

// One cell more than the shelf has slots: the free one at the end holds the shelf number. A shelf
// of 17 slots gives 18 cells; without a shelf the count is 25, the controls created.
int CLineShelfPanel::GetSlotCount() {
    node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(m_index);
    return shelf ? shelf->GetSlotCount() + 1 : 25;
}

void CLineShelfPanel::LayoutExtras() {
    if (!m_number) return;
    // At the right edge of the free last cell, 2 pixels in: the cells leave
    // the rest of the panel's width over (up to a pixel per cell), and the
    // number belongs to its cell, not to that remainder.
    const int cellRight = std::max(1, GetSlotCount()) * CellWidth();
    // With 25 cells of 20 pixels in a panel of 503, a label 8 wide starts at 490, measured from
    // 500.
    m_number->move(std::max(0, cellRight - m_number->width() - 2), height() / 2 - 5);
}

void CLineShelfPanel::OnSlotClicked(int slot, int port) {
    if (node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(m_index)) OpenSlotWindow(shelf, slot, port);
}

void CLineShelfPanel::OnRedisplay() {
    node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(m_index);
    if (!shelf) return;
    const int n = std::min(shelf->GetSlotCount(), 25);
    bool changed = RedisplaySlots(shelf);
    for (int i = 0; i < n; ++i) {
        CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get();
        if (!slot) continue;
        slot->Widget()->show();
        node::CCard* card = shelf->GetCard(i);
        if (!card) continue;
        const int t = card->GetType();
        std::string caption;
        // Unconfigured and unknown types fall back to the slot's role. With 17 slots control 16 is
        // the LSM and carries no number, while the 16 before it are padded and numbered from 1.
        if (t != node::kCardUnconfigured && t <= node::kCardTypeLast) caption = node::CardTypeString(t);
        else caption = i + 1 == n ? "LSM" : "LC";
        node::StmCardTypeName(caption);
        if (i + 1 != n) caption = PadTo7(caption) + std::to_string(i + 1);
        changed |= SetCaptionIfChanged(*slot, caption);
    }
    // Controls beyond the shelf's slots are hidden again, which matters when the shelf has become
    // shorter since the last redisplay.
    for (int i = n; i < 25; ++i)
        if (CQKSlot* slot = m_controls[static_cast<std::size_t>(i)].get()) slot->Widget()->hide();
    FinishUpdate(changed);
}

}  // namespace k71q::shell
