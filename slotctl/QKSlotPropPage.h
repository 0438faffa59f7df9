// The control's property pages: its own "General" page (caption, port count,
// text direction), then a colour page and a font page, in one modal sheet.
#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace k71q::slotctl {

class CQKSlotCtrl;

// Control ids of the page's template (DIALOG 100).
inline constexpr int IDD_PROPPAGE_QKSLOT = 100;
inline constexpr int IDC_CAPTION = 201;
inline constexpr int IDC_NUMPORTS = 202;
inline constexpr int IDC_NUMPORTS_SPIN = 203;
inline constexpr int IDC_VERTICAL = 208;
inline constexpr int kMaxPagePorts = 10;

class CQKSlotPropPage final : public QWidget {
public:
    explicit CQKSlotPropPage(QWidget* parent = nullptr);

    // Data exchange: the control's properties into the page's fields.
    void LoadFrom(const CQKSlotCtrl& control);
    // The fields back into the control, only the properties the user changed.
    // The port count is refused outside 0 to 10 (the spin box holds it there).
    void ApplyTo(CQKSlotCtrl& control);

    QLineEdit* CaptionEdit() const { return m_captionEdit; }
    QSpinBox* NumPortsEdit() const { return m_numPortsEdit; }
    QCheckBox* VerticalCheck() const { return m_verticalCheck; }

private:
    // The members of the page, as last exchanged with the control.
    QString m_caption;
    unsigned m_numPorts = 0;
    bool m_vertical = false;

    QLineEdit* m_captionEdit;
    QSpinBox* m_numPortsEdit;
    QCheckBox* m_verticalCheck;
};

// The "Properties" verb: the three pages with OK, Cancel and Apply.
class QKSlotPropertySheet final : public QDialog {
public:
    QKSlotPropertySheet(CQKSlotCtrl& control, QWidget* parent);

    CQKSlotPropPage* GeneralPage() const { return m_general; }
    void Apply();

private:
    void ChooseColor(bool back);
    void ChooseFont();
    void ShowColors();

    CQKSlotCtrl& m_control;
    CQKSlotPropPage* m_general;
    uint32_t m_backColor;
    uint32_t m_foreColor;
    QFont m_font;
    QPushButton* m_backButton;
    QPushButton* m_foreButton;
    QPushButton* m_fontButton;
};

}  // namespace k71q::slotctl
