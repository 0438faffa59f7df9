/*
 * Edits a slot control's properties in a tabbed dialog. The sheet copies the control's values into
 * its own widgets and members when it is built, and the user's edits change just these copies.
 * Apply writes them back through the control's setters, and OK does the same before closing. The
 * sheet keeps a reference to the control, so the control has to outlive it.
 */
#include "slotctl/QKSlotPropPage.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "slotctl/QKSlotCtrl.h"
#include "slotctl/SlotStrings.h"

namespace k71q::slotctl {

namespace {

// The reverse of ToQColor: red 0x12, green 0x34 and blue 0x56 give 0x563412. The top byte is 0, so
// the result is a plain colour and never a system one.
uint32_t FromQColor(const QColor& c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace

// ---- CQKSlotPropPage ----

CQKSlotPropPage::CQKSlotPropPage(QWidget* parent)
    : QWidget(parent),
      m_captionEdit(new QLineEdit(this)),
      m_numPortsEdit(new QSpinBox(this)),
      m_verticalCheck(new QCheckBox(QString::fromUtf8(kPageVerticalText), this))
{
    setProperty("controlId", IDD_PROPPAGE_QKSLOT);
    setWindowTitle(QString::fromUtf8(LoadSlotString(IDS_QKSLOT_PPG_CAPTION)));
    m_captionEdit->setProperty("controlId", IDC_CAPTION);
    m_numPortsEdit->setProperty("controlId", IDC_NUMPORTS);
    m_numPortsEdit->setRange(0, kMaxPagePorts);
    m_verticalCheck->setProperty("controlId", IDC_VERTICAL);
    m_verticalCheck->setLayoutDirection(Qt::RightToLeft);  // the text stands left of the box
    auto* form = new QFormLayout(this);
    form->addRow(QString::fromUtf8(kPageCaptionLabel), m_captionEdit);
    form->addRow(QString::fromUtf8(kPageNumPortsLabel), m_numPortsEdit);
    form->addRow(m_verticalCheck);
}

// Keeps the loaded values beside the edit fields, so ApplyTo can tell what the user changed. A
// negative port count shows as 0 and a count above kMaxPagePorts as that limit.
void CQKSlotPropPage::LoadFrom(const CQKSlotCtrl& control)
{
    m_caption = control.GetCaption();
    m_numPorts = static_cast<unsigned>(std::clamp<int>(control.GetNumPorts(), 0, kMaxPagePorts));
    m_vertical = control.GetVertical();
    m_captionEdit->setText(m_caption);
    m_numPortsEdit->setValue(static_cast<int>(m_numPorts));
    m_verticalCheck->setChecked(m_vertical);
}

// Sends a field to the control only when it differs from the value last loaded or applied. An
// untouched count that LoadFrom had cut to kMaxPagePorts therefore leaves the control's larger
// count alone, along with its port colours and names, which SetNumPorts would reset. Each stored
// value is updated with its setter call, so pressing Apply and then OK sends nothing twice.
void CQKSlotPropPage::ApplyTo(CQKSlotCtrl& control)
{
    const QString caption = m_captionEdit->text();
    const int numPorts = m_numPortsEdit->value();
    const bool vertical = m_verticalCheck->isChecked();
    if (caption != m_caption) {
        m_caption = caption;
        control.SetCaption(caption);
    }
    if (numPorts >= 0 && numPorts <= kMaxPagePorts && static_cast<unsigned>(numPorts) != m_numPorts) {
        m_numPorts = static_cast<unsigned>(numPorts);
        control.SetNumPorts(static_cast<short>(numPorts));
    }
    if (vertical != m_vertical) {
        m_vertical = vertical;
        control.SetVertical(vertical);
    }
}

// ---- QKSlotPropertySheet ----

QKSlotPropertySheet::QKSlotPropertySheet(CQKSlotCtrl& control, QWidget* parent)
    : QDialog(parent),
      m_control(control),
      m_general(new CQKSlotPropPage),
      m_backColor(control.GetBackColor()),
      m_foreColor(control.GetForeColor()),
      m_font(control.GetFont())
{
    setObjectName(QStringLiteral("QKSlotProperties"));
    setWindowTitle(QStringLiteral("%1 Properties").arg(QString::fromUtf8(LoadSlotString(IDS_QKSLOT))));
    m_general->LoadFrom(control);

    auto* colors = new QWidget;
    auto* colorForm = new QFormLayout(colors);
    m_backButton = new QPushButton(colors);
    m_foreButton = new QPushButton(colors);
    colorForm->addRow(QStringLiteral("BackColor"), m_backButton);
    colorForm->addRow(QStringLiteral("ForeColor"), m_foreButton);
    connect(m_backButton, &QPushButton::clicked, this, [this] { ChooseColor(true); });
    connect(m_foreButton, &QPushButton::clicked, this, [this] { ChooseColor(false); });

    auto* fonts = new QWidget;
    auto* fontForm = new QFormLayout(fonts);
    m_fontButton = new QPushButton(fonts);
    fontForm->addRow(QStringLiteral("Font"), m_fontButton);
    connect(m_fontButton, &QPushButton::clicked, this, [this] { ChooseFont(); });
    // Writes to all three buttons, so it has to come after the last of them is created.
    ShowColors();

    auto* tabs = new QTabWidget(this);
    // The tab widget becomes the owner of each page added, so the pages made without a parent are
    // deleted with the sheet.
    tabs->addTab(m_general, QString::fromUtf8(LoadSlotString(IDS_QKSLOT_PPG_CAPTION)));
    tabs->addTab(colors, QStringLiteral("Colors"));
    tabs->addTab(fonts, QStringLiteral("Fonts"));

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    // Cancel closes the sheet but does not undo an earlier Apply.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

void QKSlotPropertySheet::ShowColors()
{
    const auto swatch = [](QPushButton* button, uint32_t color) {
        QPixmap pixmap(24, 12);
        pixmap.fill(ToQColor(color));
        button->setIcon(QIcon(pixmap));
        // Shows the raw value, so a system colour reads 0x8000000F beside its grey swatch, and
        // 0xC0C0C0 is padded to 0x00C0C0C0.
        button->setText(QStringLiteral("0x") + QString::number(color, 16).rightJustified(8, u'0').toUpper());
    };
    swatch(m_backButton, m_backColor);
    swatch(m_foreButton, m_foreColor);
    m_fontButton->setText(QStringLiteral("%1, %2 pt").arg(m_font.family()).arg(m_font.pointSizeF()));
}

void QKSlotPropertySheet::ChooseColor(bool back)
{
    uint32_t& color = back ? m_backColor : m_foreColor;
    // An invalid colour means the dialog was cancelled. Accepting a system colour unchanged
    // replaces it with the plain value: 0x8000000F becomes 0x00C0C0C0.
    const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
    if (chosen.isValid()) {
        color = FromQColor(chosen);
        ShowColors();
    }
}

void QKSlotPropertySheet::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_font, this);
    if (ok) {
        m_font = chosen;
        ShowColors();
    }
}

void QKSlotPropertySheet::Apply()
{
    m_general->ApplyTo(m_control);
    // Unlike the page's fields, these are handed over each time; the setters ignore values equal
    // to the control's own.
    m_control.SetBackColor(m_backColor);
    m_control.SetForeColor(m_foreColor);
    m_control.SetFont(m_font);
}

}  // namespace k71q::slotctl
