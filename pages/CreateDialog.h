#pragma once
// The Create Dialog: the card type to provision in an empty card position.
#include <QtWidgets/QDialog>

class QComboBox;

namespace k71q::node {
class CCard;
}

namespace k71q::pages {

class CCreateDlg : public QDialog {
    Q_OBJECT
public:
    CCreateDlg(node::CCard* card, QWidget* parent);
    // The chosen card type code; valid after Accepted.
    int CardType() const { return m_cardType; }
    QComboBox* TypeCombo() const { return m_combo; }

    void accept() override;

private:
    node::CCard* m_card;
    QComboBox* m_combo = nullptr;
    int m_cardType = 0;
};

}  // namespace k71q::pages
