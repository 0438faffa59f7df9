/*
 * Lets the user pick the card type for a card position. The constructor fills the list from the
 * card's compatible types, and OK turns the chosen name into the type code that the caller reads
 * after the dialog is accepted.
 */
#include "pages/CreateDialog.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "node/Card.h"
#include "pages/ObjectPage.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {

CCreateDlg::CCreateDlg(node::CCard* card, QWidget* parent) : QDialog(parent), m_card(card) {
    setObjectName("CreateDialog");
    setWindowTitle("Create Dialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select a type:", this));
    m_combo = new QComboBox(this);
    SetControlId(m_combo, 1167);
    layout->addWidget(m_combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so this connection still reaches the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (m_card)
        for (const auto& name : m_card->GetCompatibleTypes()) m_combo->addItem(QString::fromStdString(name));
    if (m_combo->count() > 0) m_combo->setCurrentIndex(0);
    SetTemplateMinimum(this, 0, 0);
}

void CCreateDlg::accept() {
    // With no card or nothing to choose, OK acts as Cancel and m_cardType is left alone.
    if (!m_card || m_combo->currentIndex() < 0) {
        reject();
        return;
    }
    m_cardType = m_card->TypeFromName(m_combo->currentText().toStdString());
    QDialog::accept();
}

}  // namespace k71q::pages
