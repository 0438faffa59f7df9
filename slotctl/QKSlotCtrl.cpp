/*
 * Holds the state of one slot, paints it and turns mouse presses into events. A setter that
 * changes the picture stores the value, marks the control modified and asks the widget to repaint;
 * OnDraw then reads the state back and records the bounds that the next press is tested against. A
 * press goes from the widget to the control, which may run the port picker in a modal loop before
 * calling the event callback. The control can be deleted during that loop, so the destructor, the
 * alive flag and the widget's handler depth work together to unwind it.
 */
#include "slotctl/QKSlotCtrl.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

#include "slotctl/PortPickerDlg.h"
#include "slotctl/PropertyStream.h"
#include "slotctl/QKSlotPropPage.h"
#include "slotctl/SlotStrings.h"

namespace k71q::slotctl {

namespace {

// Stock colours of a dialog container: button face behind, button text in front.
constexpr uint32_t kSystemColor = 0x80000000u;
constexpr uint32_t kDefaultBackColor = kSystemColor | 15;  // COLOR_BTNFACE
constexpr uint32_t kDefaultForeColor = kSystemColor | 18;  // COLOR_BTNTEXT

// The classic Windows system colours, COLOR_SCROLLBAR (0) to COLOR_BTNHIGHLIGHT (20).
constexpr uint32_t kSystemColors[] = {
    0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000,
    0x000000, 0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000,
    0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF,
};

// Splits text into whole characters rather than UTF-16 units, so a character stored as a surrogate
// pair takes one line of a vertical caption, not two.
std::vector<uint32_t> CodePoints(const QString& text)
{
    std::vector<uint32_t> out;
    const QList<uint> ucs4 = text.toUcs4();
    out.assign(ucs4.begin(), ucs4.end());
    return out;
}

// Draws text horizontally centred on x with its top at y (TA_CENTER | TA_TOP).
void TextOutCentreTop(QPainter& painter, const QFontMetrics& fm, int x, int y, const QString& text)
{
    const int width = fm.horizontalAdvance(text);
    painter.drawText(x - width / 2, y + fm.ascent(), text);
}

// WinRect leaves out its right and bottom edges while QRect's corner form includes them: left 0
// and right 10 become columns 0 to 9, still 10 wide.
QRect ToQRect(const WinRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

}  // namespace

// A system colour is looked up by its low 16 bits: 0x8000000F gives entry 15, 0xC0C0C0. An index
// past the table, 21 or more, gives black. Only a top byte of exactly 0x80 marks a system colour;
// 0x02FF0000 just loses its top byte and becomes 0xFF0000.
uint32_t TranslateColor(uint32_t color)
{
    if ((color & 0xFF000000u) == kSystemColor) {
        const uint32_t index = color & 0xFFFFu;
        return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    }
    return color & 0x00FFFFFFu;
}

QColor ToQColor(uint32_t color)
{
    const uint32_t c = TranslateColor(color);
    // Red is in the lowest byte, the reverse of QRgb: 0x0000FF is pure red and 0xFF0000 pure blue.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QIcon SlotIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(10, 1, 11, 29);
    painter.setPen(Qt::white);
    painter.setBrush(QColor(0, 0xFF, 0));
    painter.drawEllipse(12, 21, 7, 7);
    painter.end();
    return QIcon(pixmap);
}

// ---- CQKSlotCtrl ----

CQKSlotCtrl::CQKSlotCtrl()
    : m_backColor(kDefaultBackColor), m_foreColor(kDefaultForeColor), m_font(QApplication::font())
{
    // The widget starts without a parent. Once a container adopts it, that container may delete it
    // first, which is why m_widget is a QPointer and is tested before use.
    m_widget = new QKSlotWidget(this);
}

// Clears the alive flag first, so that an OnLButtonDown still waiting in the picker knows on
// return not to touch the control. The picker is detached before it is rejected, so it has no
// control to draw from while it closes. It lives on OnLButtonDown's stack and is therefore not
// deleted here.
CQKSlotCtrl::~CQKSlotCtrl()
{
    *m_alive = false;
    if (CPortPickerDlg* picker = m_picker.data()) {
        picker->Detach();
        picker->reject();
    }
    if (QKSlotWidget* w = m_widget.data()) {
        w->Detach();
        // Deleted from inside its own click handler (the picker's loop): later.
        if (w->InHandler())
            w->deleteLater();
        else
            delete w;
    }
}

QWidget* CQKSlotCtrl::widget()
{
    return m_widget.data();
}

void CQKSlotCtrl::SetEventCallback(SlotEventCallback callback)
{
    m_callback = std::move(callback);
}

void CQKSlotCtrl::InvalidateControl()
{
    if (m_widget)
        m_widget->update();
}

void CQKSlotCtrl::FireEvent(SlotEventId event, short port)
{
    if (m_callback)
        m_callback(event, port);
}

// Ports are counted from 0 here, while events and m_selectedPort count from 1. The size test is
// needed as well as the count, because LoadProperties sets m_numPorts without resizing the arrays.
bool CQKSlotCtrl::PortInRange(short port) const
{
    return m_haveArrays && port >= 0 && port < m_numPorts && static_cast<size_t>(port) < m_portColors.size();
}

void CQKSlotCtrl::SetNumPorts(short numPorts)
{
    // An unchanged count leaves colours and names alone; any other count discards them all, even
    // when it grows from 4 to 5.
    if (numPorts == m_numPorts)
        return;
    m_numPorts = numPorts;
    SetModifiedFlag();
    const size_t n = numPorts > 0 ? static_cast<size_t>(numPorts) : 0;
    m_portColors.assign(n, kColorWhite);
    m_portNames.assign(n, QString());
    m_haveArrays = true;
    // Every port is white again, so the circle must be too.
    m_summaryColor = kColorWhite;
    InvalidateControl();
}

void CQKSlotCtrl::SetVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    SetModifiedFlag();
    InvalidateControl();
    // The size hint depends on the direction, so the layout has to ask for it again.
    if (m_widget)
        m_widget->updateGeometry();
}

bool CQKSlotCtrl::GetSelected(short) const
{
    return false;
}

void CQKSlotCtrl::SetSelected(short, bool)
{
}

void CQKSlotCtrl::Reset()
{
    m_selectedPort = 0;
    InvalidateControl();
}

void CQKSlotCtrl::SetPortColor(short port, int32_t color)
{
    if (!PortInRange(port))
        return;
    const uint32_t value = static_cast<uint32_t>(color);
    uint32_t& slot = m_portColors[static_cast<size_t>(port)];
    if (slot == value)
        return;
    slot = value;
    // The control shows one circle for all ports, so a port's new colour leads to a repaint only
    // when it changes the summary. Colours are stored as given and translated on reading and
    // painting.
    const uint32_t summary = SummaryColor(m_portColors);
    if (summary != m_summaryColor) {
        m_summaryColor = summary;
        SetModifiedFlag();
        InvalidateControl();
    }
}

int32_t CQKSlotCtrl::GetPortColor(short port) const
{
    if (!PortInRange(port))
        return static_cast<int32_t>(kColorWhite);
    return static_cast<int32_t>(TranslateColor(m_portColors[static_cast<size_t>(port)]));
}

QString CQKSlotCtrl::GetPortName(short port) const
{
    if (!PortInRange(port))
        return QString();
    return m_portNames[static_cast<size_t>(port)];
}

void CQKSlotCtrl::SetPortName(short port, const QString& strName)
{
    if (!PortInRange(port))
        return;
    QString& name = m_portNames[static_cast<size_t>(port)];
    // Names are neither painted by OnDraw nor saved, so a new one needs no repaint and no modified
    // mark.
    if (name != strName)
        name = strName;
}

void CQKSlotCtrl::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    SetModifiedFlag();
    InvalidateControl();
    if (m_widget)
        m_widget->updateGeometry();
}

void CQKSlotCtrl::SetBackColor(uint32_t color)
{
    if (color == m_backColor)
        return;
    m_backColor = color;
    SetModifiedFlag();
    InvalidateControl();
}

void CQKSlotCtrl::SetForeColor(uint32_t color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    SetModifiedFlag();
    InvalidateControl();
}

void CQKSlotCtrl::SetFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    SetModifiedFlag();
    InvalidateControl();
    if (m_widget)
        m_widget->updateGeometry();
}

void CQKSlotCtrl::AboutBox()
{
    QDialog dlg(m_widget ? m_widget->window() : nullptr);
    dlg.setObjectName(QStringLiteral("QKSlotAboutBox"));
    dlg.setWindowTitle(QString::fromUtf8(kAboutTitle));
    auto* icon = new QLabel(&dlg);
    icon->setPixmap(SlotIcon().pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QString::fromUtf8(kAboutVersion), &dlg));
    texts->addWidget(new QLabel(QString::fromUtf8(kAboutLegal), &dlg));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(row);
    layout->addWidget(buttons);
    dlg.exec();
}

void CQKSlotCtrl::ShowProperties()
{
    QKSlotPropertySheet sheet(*this, m_widget ? m_widget->window() : nullptr);
    sheet.exec();
}

QByteArray CQKSlotCtrl::SaveProperties() const
{
    SlotProperties p;
    p.caption = m_caption.toStdString();
    p.backColor = m_backColor;
    p.foreColor = m_foreColor;
    p.font.family = m_font.family().toStdString();
    // Rounded to tenths of a point: 9.75 becomes 98. A font sized in pixels reports -1 and is
    // stored as 0, which makes LoadProperties leave the size alone.
    p.font.pointSizeTenths = m_font.pointSizeF() > 0 ? static_cast<int32_t>(m_font.pointSizeF() * 10 + 0.5) : 0;
    p.font.weight = m_font.weight();
    p.font.italic = m_font.italic();
    p.font.underline = m_font.underline();
    p.font.strikeOut = m_font.strikeOut();
    p.numPorts = m_numPorts;
    p.vertical = m_vertical;
    const std::vector<uint8_t> bytes = WriteSlotProperties(p);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool CQKSlotCtrl::LoadProperties(const QByteArray& stream, QString* error)
{
    SlotProperties p;
    std::string why;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.constData()),
                                         static_cast<size_t>(stream.size()));
    if (!ReadSlotProperties(bytes, p, why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    m_caption = QString::fromStdString(p.caption);
    m_backColor = p.backColor;
    m_foreColor = p.foreColor;
    QFont font = m_font;
    if (!p.font.family.empty())
        font.setFamily(QString::fromStdString(p.font.family));
    if (p.font.pointSizeTenths > 0)
        font.setPointSizeF(p.font.pointSizeTenths / 10.0);
    // The stream allows a weight of 0, but QFont weights begin at 1.
    font.setWeight(static_cast<QFont::Weight>(p.font.weight < 1 ? 1 : p.font.weight));
    font.setItalic(p.font.italic);
    font.setUnderline(p.font.underline);
    font.setStrikeOut(p.font.strikeOut);
    m_font = font;
    // Loaded values do not create the port arrays.
    m_numPorts = p.numPorts;
    m_vertical = p.vertical;
    InvalidateControl();
    return true;
}

// With a line height of 15, a horizontal caption needs 19 pixels without ports and 38 with them. A
// vertical caption ABC takes 45 for its text and starts at 49; with ports the height then grows a
// pixel at a time until the circle's top is at 46 or below.
QSize CQKSlotCtrl::CaptionFitSize(int width) const
{
    const QFontMetrics fm(m_font);
    if (!m_vertical) {
        const int w = fm.horizontalAdvance(m_caption) + 6;
        int h = fm.height() + 4;
        // The caption is centred; the circle sits at the bottom.
        if (m_numPorts > 0)
            h = 2 * fm.height() + 8;
        return {w, h};
    }
    int w = 0;
    const std::vector<uint32_t> points = CodePoints(m_caption);
    for (uint32_t cp : points) {
        const char32_t ch = cp;
        w = std::max(w, fm.horizontalAdvance(QString::fromUcs4(&ch, 1)));
    }
    w += 4;
    const int text = static_cast<int>(points.size()) * fm.height();
    int h = text + 4;
    if (m_numPorts > 0) {
        // Grow until the circle's box lies below the last line (bounded: the
        // circle's radius never exceeds a quarter of the height).
        const int drawn = std::max(w, width);
        for (int guard = 0; guard < 4096; ++guard, ++h) {
            if (GetCircleRect(WinRect{0, 0, drawn, h}).top >= text + 1)
                break;
        }
    }
    return {w, h};
}

void CQKSlotCtrl::OnDraw(QPainter& painter, const WinRect& bounds)
{
    // Presses are tested against what was last drawn, so this must be set on every drawing.
    m_lastBounds = bounds;
    const QRect rc = ToQRect(bounds);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Background and its black frame.
    const QColor back = ToQColor(m_backColor);
    painter.fillRect(rc, back);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(back);
    // A one-pixel outline covers one pixel more than the rectangle's size, hence the minus 1: a
    // width of 10 draws columns 0 to 9.
    painter.drawRect(QRect(bounds.left, bounds.top, bounds.Width() - 1, bounds.Height() - 1));

    // Caption in the foreground colour, transparent background, clipped to the bounds.
    painter.save();
    painter.setClipRect(rc);
    painter.setFont(m_font);
    painter.setPen(ToQColor(m_foreColor));
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fm(m_font, painter.device());
    const int textHeight = fm.height();
    if (m_vertical) {
        const int x = (bounds.left + bounds.right) / 2;
        int i = 0;
        for (uint32_t cp : CodePoints(m_caption)) {
            const char32_t ch = cp;
            TextOutCentreTop(painter, fm, x, bounds.top + i * textHeight, QString::fromUcs4(&ch, 1));
            ++i;
        }
    } else {
        TextOutCentreTop(painter, fm, (bounds.right - bounds.left) / 2,
                         (bounds.top + bounds.bottom) / 2 - textHeight / 2, m_caption);
    }
    // Keeps the caption's clip, font and pen from reaching the circle below.
    painter.restore();

    // The port circle: white outline, filled with the summary colour.
    if (m_numPorts > 0) {
        const WinRect c = GetCircleRect(bounds);
        const QRect box = QRect(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1)).normalized();
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(ToQColor(m_summaryColor));
        painter.drawEllipse(box);
    }
}

void CQKSlotCtrl::OnLButtonDown(const QPoint& point)
{
    if (!PtInRect(m_lastBounds, point.x(), point.y()))
        return;
    if (m_numPorts > 0 && HitCircle(m_lastBounds, point.x(), point.y())) {
        if (m_numPorts == 1) {
            m_selectedPort = 1;
        } else {
            const QPoint screen = m_widget ? m_widget->mapToGlobal(point) : point;
            // No Qt parent: a parent deleted during the modal loop would delete
            // the picker under our feet.
            CPortPickerDlg picker(screen, m_numPorts, *this, nullptr);
            m_picker = &picker;
            // This copy must be taken before the loop: afterwards m_alive may be gone with the
            // control, and only the local pointer can tell.
            const std::shared_ptr<bool> alive = m_alive;
            picker.exec();
            if (!*alive)
                return;  // the control was deleted while the picker ran
            m_picker = nullptr;
            // No choice gives 0, which the range test below drops, so no event follows. Choosing
            // the third of four ports fires Clicked with 3. The test uses the present count, so a
            // choice of 6 is dropped if the count fell to 4 meanwhile.
            m_selectedPort = picker.ChosenPort();
        }
        if (m_selectedPort >= 1 && m_selectedPort <= m_numPorts)
            FireEvent(SlotEventId::Clicked, static_cast<short>(m_selectedPort));
        return;
    }
    InvalidateControl();
    FireEvent(SlotEventId::Clicked, 0);
}

void CQKSlotCtrl::OnRButtonDown(const QPoint& point)
{
    if (!PtInRect(m_lastBounds, point.x(), point.y()))
        return;
    // A right press on the circle of a slot with ports fires nothing; without ports the whole slot
    // reports port 0.
    if (m_numPorts <= 0 || !HitCircle(m_lastBounds, point.x(), point.y())) {
        InvalidateControl();
        FireEvent(SlotEventId::RightClicked, 0);
    }
}

// ---- QKSlotWidget ----

QKSlotWidget::QKSlotWidget(CQKSlotCtrl* control) : m_control(control)
{
    setObjectName(QStringLiteral("QKSlotCtrl"));
    // Qt then skips clearing the background, which works because OnDraw fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize QKSlotWidget::minimumSizeHint() const
{
    return m_control ? m_control->CaptionFitSize(width()) : QSize(0, 0);
}

void QKSlotWidget::paintEvent(QPaintEvent*)
{
    if (!m_control)
        return;
    QPainter painter(this);
    const QRect r = rect();
    m_control->OnDraw(painter, WinRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
}

void QKSlotWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_control) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The handler may end with the control gone, or this widget too. While the depth is above 0
    // the control's destructor only schedules the widget's deletion, so the count can still be
    // lowered afterwards. If something else deleted the widget, self is null and no member may be
    // touched.
    const QPointer<QKSlotWidget> self(this);
    const QPoint point = event->position().toPoint();
    ++m_handlerDepth;
    if (event->button() == Qt::LeftButton)
        m_control->OnLButtonDown(point);
    else if (event->button() == Qt::RightButton)
        m_control->OnRButtonDown(point);
    if (!self)
        return;
    --m_handlerDepth;
    // The press is the control's own: it never travels on to the panel behind it.
    event->accept();
}

}  // namespace k71q::slotctl
