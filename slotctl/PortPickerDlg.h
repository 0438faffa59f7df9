// CPortPickerDlg: the borderless popup that lists a multi-port slot's ports as
// coloured circles with their names; the user picks one with the mouse.
#pragma once

#include <QtCore/QPoint>
#include <QtWidgets/QDialog>

#include <array>

#include "slotctl/SlotGeometry.h"

class QLabel;

namespace k71q::slotctl {

class CQKSlotCtrl;

// Control ids of the picker's template.
inline constexpr int IDD_PORT_PICKER = 201;
inline constexpr int IDC_PORT_NAME_FIRST = 211;  // 211 to 218

class CPortPickerDlg final : public QDialog {
public:
    CPortPickerDlg(const QPoint& clickPoint, int numPorts, const CQKSlotCtrl& control, QWidget* parent);
    ~CPortPickerDlg() override;

    // 1..N, or 0 for none; valid once the picker has ended.
    int ChosenPort() const { return m_chosen; }
    bool IsShown() const { return m_shown; }
    // The control is gone: draw no more ports from it.
    void Detach() { m_control = nullptr; }

    WinRect ClientRect() const;
    WinRect PortRect(int i, bool fullWidth) const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int RowAt(const QPoint& point) const;  // -1 outside all rows
    void PlaceLabels();
    void ShowNames();  // the name statics of the first eight ports

    QPoint m_clickPoint;
    bool m_shown = false;
    bool m_waiting = true;
    int m_chosen = 0;
    int m_numPorts;
    const CQKSlotCtrl* m_control;
    std::array<QLabel*, kPickerTemplateRows> m_numbers{};
    std::array<QLabel*, kPickerTemplateRows> m_names{};
};

}  // namespace k71q::slotctl
