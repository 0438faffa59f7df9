/*
 * Holds one slot control and lets callers drive it whether or not it exists. Create makes the
 * control and places its widget under a parent; after that the getters and setters pass straight
 * to its interface, turning text between Latin-1 bytes and QString on the way. Without a control,
 * setters do nothing and getters return a neutral value. Nothing set earlier is replayed, so
 * Create has to succeed before properties or the event callback are set.
 */
#include "shell/QKSlot.h"

#include <QtWidgets/QWidget>

#include "platform/com/Com.h"

namespace k71q::shell {

CQKSlot::~CQKSlot() = default;

// The id is stored first, so ControlId reports it even after a failed call.
bool CQKSlot::Create(QWidget* parent, int controlId) {
    m_id = controlId;
    m_control = com::CreateInstanceOf<slotctl::ISlotControl>(slotctl::kSlotControlClassId);
    if (!m_control) return false;
    QWidget* w = m_control->widget();
    if (!w) {
        // Dropped so that IsCreated agrees with the false result.
        m_control.reset();
        return false;
    }
    // Qt hides a widget when its parent changes, so it still has to be shown afterwards.
    w->setParent(parent);
    w->setProperty("controlId", controlId);
    w->setObjectName(QStringLiteral("slot%1").arg(controlId));
    return true;
}

QWidget* CQKSlot::Widget() const { return m_control ? m_control->widget() : nullptr; }

std::string CQKSlot::GetCaption() const {
    if (!m_control) return {};
    return m_control->GetCaption().toLatin1().toStdString();
}

void CQKSlot::SetCaption(const std::string& caption) {
    if (m_control) m_control->SetCaption(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
}

// Without a control this gives 0, which is also black; IsCreated tells the two apart.
std::uint32_t CQKSlot::GetBackColor() const { return m_control ? m_control->GetBackColor() : 0; }
void CQKSlot::SetBackColor(std::uint32_t color) {
    if (m_control) m_control->SetBackColor(color);
}
QFont CQKSlot::GetFont() const { return m_control ? m_control->GetFont() : QFont(); }
void CQKSlot::SetFont(const QFont& font) {
    if (m_control) m_control->SetFont(font);
}
std::uint32_t CQKSlot::GetForeColor() const { return m_control ? m_control->GetForeColor() : 0; }
void CQKSlot::SetForeColor(std::uint32_t color) {
    if (m_control) m_control->SetForeColor(color);
}
bool CQKSlot::GetVertical() const { return m_control && m_control->GetVertical(); }
void CQKSlot::SetVertical(bool vertical) {
    if (m_control) m_control->SetVertical(vertical);
}
QSize CQKSlot::CaptionFitSize() const {
    QWidget* w = Widget();
    // A widget with no size hint reports -1 by -1; the expansion turns that into 0 by 0.
    return w ? w->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
}
void CQKSlot::SetNumPorts(short count) {
    if (m_control) m_control->SetNumPorts(count);
}
short CQKSlot::GetNumPorts() const { return m_control ? m_control->GetNumPorts() : 0; }
void CQKSlot::SetPortColor(short port, std::int32_t color) {
    if (m_control) m_control->SetPortColor(port, color);
}
std::int32_t CQKSlot::GetPortColor(short port) const { return m_control ? m_control->GetPortColor(port) : 0; }
std::string CQKSlot::GetPortName(short port) const {
    return m_control ? m_control->GetPortName(port).toLatin1().toStdString() : std::string();
}
void CQKSlot::SetPortName(short port, const std::string& name) {
    if (m_control) m_control->SetPortName(port, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}
void CQKSlot::SetEventCallback(slotctl::SlotEventCallback callback) {
    if (m_control) m_control->SetEventCallback(std::move(callback));
}

}  // namespace k71q::shell
