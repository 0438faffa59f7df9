/*
 * Pops up a small list of ports at a click point and lets the user pick one with press and
 * release. Port count, row geometry and m_chosen drive everything: m_chosen is the 1-based port, 0
 * meaning none, while rows and the control's port calls are 0-based. The first show sizes and
 * places the window, and until then mouse events are ignored. Closing without a choice often goes
 * through accept() too, so the dialog's result code alone doesn't tell whether a port was picked.
 */
#include "slotctl/PortPickerDlg.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "slotctl/QKSlotCtrl.h"

namespace k71q::slotctl {

CPortPickerDlg::CPortPickerDlg(const QPoint& clickPoint, int numPorts, const CQKSlotCtrl& control, QWidget* parent)
    // A popup: the toolkit sends it every mouse event, also those outside it,
    // which a window manager would otherwise give to the window below.
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint),
      m_clickPoint(clickPoint),
      m_numPorts(numPorts > 0 ? numPorts : 0),
      m_control(&control)
{
    setObjectName(QStringLiteral("PortPicker"));
    setProperty("controlId", IDD_PORT_PICKER);
    setModal(true);
    // Without tracking, moves arrive only while a button is held, and the picker could not close
    // when the pointer merely wanders off.
    setMouseTracking(true);
    resize(kPickerTemplateWidth, kPickerTemplateHeight);
    for (int i = 0; i < kPickerTemplateRows; ++i) {
        m_numbers[i] = new QLabel(QString::number(i + 1), this);
        m_names[i] = new QLabel(QStringLiteral("label"), this);
        m_names[i]->setProperty("controlId", IDC_PORT_NAME_FIRST + i);
        // Mouse events over a label go to the dialog itself, so presses and hover moves there are
        // handled like those on the bare row.
        m_numbers[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_names[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    PlaceLabels();
}

CPortPickerDlg::~CPortPickerDlg()
{
    if (mouseGrabber() == this)
        releaseMouse();
}

WinRect CPortPickerDlg::ClientRect() const
{
    return WinRect{0, 0, width(), height()};
}

// With fullWidth the result is the area in which a click counts; without it, the circle that is
// painted and that the labels line up on.
WinRect CPortPickerDlg::PortRect(int i, bool fullWidth) const
{
    return GetPortRect(ClientRect(), m_numPorts, i, fullWidth);
}

int CPortPickerDlg::RowAt(const QPoint& point) const
{
    for (int i = 0; i < m_numPorts; ++i) {
        if (PtInRect(PortRect(i, true), point.x(), point.y()))
            return i;
    }
    return -1;
}

void CPortPickerDlg::PlaceLabels()
{
    // Numbers beside the circles, names after them, one row per port.
    const int rows = std::min(m_numPorts, kPickerTemplateRows);
    // Ports beyond the template rows get no label, yet they are still painted and can be picked.
    for (int i = 0; i < kPickerTemplateRows; ++i) {
        if (i >= rows) {
            m_numbers[i]->hide();
            m_names[i]->hide();
            continue;
        }
        const WinRect row = PortRect(i, false);
        const int centre = (row.top + row.bottom) / 2;
        const int h = m_names[i]->sizeHint().height();
        m_numbers[i]->setGeometry(row.right + 3, centre - h / 2, 14, h);
        // The name starts 2 pixels after the 14 pixel number and ends 2 pixels before the window's
        // edge; the width is held at 0 when the window is too narrow.
        m_names[i]->setGeometry(row.right + 19, centre - h / 2, std::max(0, width() - row.right - 21), h);
        m_numbers[i]->show();
        m_names[i]->show();
    }
}

void CPortPickerDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        bool anyName = false;
        for (int i = 0; i < m_numPorts && m_control; ++i) {
            if (!m_control->GetPortName(static_cast<short>(i)).isEmpty())
                anyName = true;
        }
        // The offset puts the click at (5, 5) inside the picker: a click at (200, 100) gives a top
        // left corner of (195, 95). One named port is enough to change the width asked for.
        setGeometry(m_clickPoint.x() - 5, m_clickPoint.y() - 5, PickerWidth(anyName), PickerHeight(m_numPorts));
        ShowNames();
        m_shown = true;
    }
}

void CPortPickerDlg::hideEvent(QHideEvent* event)
{
    if (mouseGrabber() == this)
        releaseMouse();
    QDialog::hideEvent(event);
}

void CPortPickerDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceLabels();
}

void CPortPickerDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < m_numPorts; ++i) {
        const short port = static_cast<short>(i);
        const WinRect circle = PortRect(i, false);
        painter.setBrush(ToQColor(m_control ? static_cast<uint32_t>(m_control->GetPortColor(port)) : kColorWhite));
        // A 1 pixel outline covers one pixel more than the rectangle's size, hence the -1: a 12
        // pixel circle is drawn with 11. The mark below, drawn with 7, then leaves 2 pixels on
        // each side.
        painter.drawEllipse(QRect(circle.left, circle.top, circle.Width() - 1, circle.Height() - 1));
        if (m_chosen == i + 1) {
            painter.setBrush(Qt::black);
            painter.drawEllipse(QRect(circle.left + 2, circle.top + 2, circle.Width() - 5, circle.Height() - 5));
        }
    }
    ShowNames();
}

void CPortPickerDlg::ShowNames()
{
    for (int i = 0; i < std::min(m_numPorts, kPickerTemplateRows) && m_control; ++i)
        m_names[i]->setText(m_control->GetPortName(static_cast<short>(i)));
}

void CPortPickerDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_shown)
        return;
    const QPoint p = event->position().toPoint();
    const WinRect client = ClientRect();
    // The pointer may stray 15 pixels beyond the edges before the picker closes with no choice.
    const WinRect nearby{client.left - 15, client.top - 15, client.right + 15, client.bottom + 15};
    if (!PtInRect(nearby, p.x(), p.y())) {
        m_chosen = 0;
        accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CPortPickerDlg::mousePressEvent(QMouseEvent* event)
{
    if (!m_shown)
        return;
    // Any press outside the picker ends it with no choice.
    if (!rect().contains(event->position().toPoint())) {
        m_chosen = 0;
        accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The first left press inside arms the release handler.
    m_waiting = false;
    m_chosen = 0;
    const int row = RowAt(event->position().toPoint());
    if (row >= 0)
        m_chosen = row + 1;
    repaint();
}

void CPortPickerDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_shown || event->button() != Qt::LeftButton || m_waiting)
        return;  // the release of the click that opened the picker
    const int row = RowAt(event->position().toPoint());
    if (row < 0) {
        accept();  // outside all rows: the current choice stands
        return;
    }
    // Pressing row 2 sets m_chosen to 3; releasing on row 2 accepts it, while releasing on row 3
    // clears the choice and keeps the picker open.
    if (row + 1 == m_chosen) {
        accept();
        return;
    }
    m_chosen = 0;
    repaint();
}

void CPortPickerDlg::reject()
{
    // Escape or the control going away: nothing is picked.
    m_chosen = 0;
    QDialog::reject();
}

}  // namespace k71q::slotctl
