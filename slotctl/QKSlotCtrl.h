// CQKSlotCtrl: one slot of the rack or of a shelf, drawn as a filled rectangle
// with its caption and, when it has ports, one circle in the colour of its
// worst port. The model lives here; QKSlotWidget only paints it and passes
// mouse presses back.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "slotctl/ISlotControl.h"
#include "slotctl/SlotGeometry.h"

namespace k71q::slotctl {

class QKSlotWidget;
class CPortPickerDlg;

// A colour property as painted: system colours (0x80000000 | index) become
// their usual values, other values keep their low three bytes.
uint32_t TranslateColor(uint32_t color);
QColor ToQColor(uint32_t color);
// The control's icon (resource 1): a grey slot with a green port circle.
QIcon SlotIcon();

class CQKSlotCtrl final : public ISlotControl {
public:
    CQKSlotCtrl();
    ~CQKSlotCtrl() override;
    CQKSlotCtrl(const CQKSlotCtrl&) = delete;
    CQKSlotCtrl& operator=(const CQKSlotCtrl&) = delete;

    QWidget* widget() override;
    void SetEventCallback(SlotEventCallback callback) override;

    short GetNumPorts() const override { return m_numPorts; }
    void SetNumPorts(short numPorts) override;
    bool GetVertical() const override { return m_vertical; }
    void SetVertical(bool vertical) override;
    bool GetSelected(short port) const override;
    void SetSelected(short nPort, bool bSelected) override;
    void Reset() override;
    void SetPortColor(short port, int32_t color) override;
    int32_t GetPortColor(short port) const override;
    QString GetPortName(short port) const override;
    void SetPortName(short port, const QString& strName) override;

    QString GetCaption() const override { return m_caption; }
    void SetCaption(const QString& caption) override;
    uint32_t GetBackColor() const override { return m_backColor; }
    void SetBackColor(uint32_t color) override;
    uint32_t GetForeColor() const override { return m_foreColor; }
    void SetForeColor(uint32_t color) override;
    QFont GetFont() const override { return m_font; }
    void SetFont(const QFont& font) override;
    void AboutBox() override;
    void ShowProperties() override;

    QByteArray SaveProperties() const override;
    bool LoadProperties(const QByteArray& stream, QString* error) override;

    // The smallest size at which the whole caption shows (one character per
    // line when vertical) and the port circle stays clear of it. The circle
    // grows with the width, so the height is for `width` when that is wider.
    QSize CaptionFitSize(int width = 0) const;

    // Called by the widget.
    void OnDraw(QPainter& painter, const WinRect& bounds);
    void OnLButtonDown(const QPoint& point);
    void OnRButtonDown(const QPoint& point);

    uint32_t GetSummaryColor() const { return m_summaryColor; }
    int GetSelectedPort() const { return m_selectedPort; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
    bool PortInRange(short port) const;
    void InvalidateControl();
    void FireEvent(SlotEventId event, short port);

    QPointer<QKSlotWidget> m_widget;
    QPointer<CPortPickerDlg> m_picker;            // while the picker runs
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // seen by a handler that outlives us
    SlotEventCallback m_callback;

    QString m_caption;
    uint32_t m_backColor;
    uint32_t m_foreColor;
    QFont m_font;

    bool m_vertical = true;
    short m_numPorts = 0;
    WinRect m_lastBounds;  // all 0 until the first drawing
    int m_selectedPort = 0;
    uint32_t m_summaryColor = kColorWhite;
    bool m_haveArrays = false;  // the arrays exist from the first change of NumPorts
    std::vector<uint32_t> m_portColors;
    std::vector<QString> m_portNames;
    bool m_modified = false;
};

class QKSlotWidget final : public QWidget {
public:
    explicit QKSlotWidget(CQKSlotCtrl* control);
    // The control is going away: paint and clicks do nothing from now on.
    void Detach() { m_control = nullptr; }
    // Whether a mouse handler (with its modal picker) is running on the stack.
    bool InHandler() const { return m_handlerDepth > 0; }
    // Containers size their cells from it: the caption must not clip.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CQKSlotCtrl* m_control;
    int m_handlerDepth = 0;
};

}  // namespace k71q::slotctl
