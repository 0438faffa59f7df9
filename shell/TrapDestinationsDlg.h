#pragma once
// The trap destination dialogs: the list of the node's trap receivers
// (template 180) and the dialog that adds, changes or deletes one (181).
// Changes go to the node as SETs through the request thread; the list is
// read again afterwards and comes back with 1475 from the manager.
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

#include <array>
#include <memory>
#include <optional>

#include "node/TableManager.h"
#include "node/TrapDestination.h"
#include "shell/QtAdapters.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace k71q::shell {

class CMainFrame;

namespace trapdlg {
inline constexpr int List = 1465, Ok = 1, Add = 1306, Edit = 1054, Refresh = 1472;
inline constexpr int Octet1 = 1467, Octet2 = 1472, Octet3 = 1473, Octet4 = 1474;
inline constexpr int Community = 1468, Ethernet = 1469, InBand = 1470, DeleteEntry = 1471, Cancel = 2;
}  // namespace trapdlg

// A whole number: digits only, as wide as `digits` of them.
class CNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    CNumberEdit(int id, int digits, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_digits;
};

// One octet of an address.
class COctetEdit : public CNumberEdit {
    Q_OBJECT
public:
    explicit COctetEdit(int id, QWidget* parent = nullptr) : CNumberEdit(id, 3, parent) {}
};

inline constexpr const char* kEnterInteger = "Please enter an integer.";
inline constexpr const char* kOctetRange = "Please enter an integer between 0 and 255.";

// The edit's number; nullopt (after a box naming the rule, focus on the
// edit) when it holds no number, or, with octetRange, one outside 0 to 255.
std::optional<int> ReadEditNumber(QLineEdit* edit, bool octetRange, QWidget* owner);

class CTrapDestinationsDlg : public QDialog {
    Q_OBJECT
public:
    CTrapDestinationsDlg(node::CTrapDestinationManager& manager, QWidget* parent);
    ~CTrapDestinationsDlg() override;

    winmsg::WindowHandle Handle() const { return m_binding->Handle(); }
    // Dialog initialisation: columns, then the manager's refresh is queued.
    void OnInitDialog();

    void FillList();
    void OnClick(QTreeWidgetItem* item);
    void OnDblClk(QTreeWidgetItem* item);
    void OnAdd();
    void OnEdit();
    void OnRefresh();
    void SetReloadNeeded() { m_reloadNeeded = true; }

    QTreeWidget* List() const { return m_list; }
    int Selected() const { return m_selected; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RunEdit(node::CTrapDestination* entry);
    void AfterEdit();
    void FitColumns();

    node::CTrapDestinationManager& m_manager;
    std::unique_ptr<WindowBinding> m_binding;
    QTreeWidget* m_list;
    QPushButton* m_okButton;
    QPushButton* m_addButton;
    QPushButton* m_editButton;
    QPushButton* m_refreshButton;
    int m_selected = -1;
    bool m_reloadNeeded = false;
    node::CTrapDestination* m_editing = nullptr;
};

class CTrapDestinationEditDlg : public QDialog {
    Q_OBJECT
public:
    CTrapDestinationEditDlg(node::CTrapDestination* entry, CTrapDestinationsDlg* caller, QWidget* parent);

    // Without an entry: the box "Invalid trap destination pointer" and no dialog.
    int exec() override;
    void accept() override;

    COctetEdit* Octet(int index) const { return m_octets[static_cast<std::size_t>(index)]; }

private:
    void OnInitDialog();
    void CheckOctetAdvance(int index);

    node::CTrapDestination* m_entry;
    CTrapDestinationsDlg* m_caller;
    std::array<COctetEdit*, 4> m_octets{};
    std::array<QString, 4> m_initial;  // the octets' texts at the start
    QLineEdit* m_community;
    QRadioButton* m_ethernet;
    QRadioButton* m_inBand;
    QCheckBox* m_delete;
    std::array<int, 4> m_octet{};
    int m_interface = node::kTrapOverEthernet;
};

// The Tools command "Edit Trap Destinations": the node's table runs its dialog.
void RunEditTrapDestinations(CMainFrame* frame);
// Makes the node's manager open the dialogs above (over `parent`).
void RegisterTrapDestinationsDialog(QWidget* parent);

}  // namespace k71q::shell
