#pragma once
// The New Connection dialog (template 2026): end A on a line-side port, end Z
// on the active trunk. Create hands a new connection a snapshot of the values
// and waits for the IDOK that the connection posts when its transaction ends.
#include <QtWidgets/QDialog>

#include <memory>

#include "node/InputDialog.h"
#include "node/ManagedObject.h"
#include "shell/QtAdapters.h"

class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace k71q::shell {

class CMainFrame;

namespace newconn {
inline constexpr int ShelfA = 1065, SlotA = 1066, ControlSlotA = 1047, PortA = 1067, VpiA = 1048, VciA = 1050;
inline constexpr int LowA = 1348, MediumA = 1349, HighA = 1350;
inline constexpr int ShelfZ = 1044, SlotZ = 1046, PortZ = 1049, VpiZ = 1051, VciZ = 1052;
inline constexpr int LowZ = 1351, MediumZ = 1352, HighZ = 1353;
inline constexpr int Duplex = 1126, SimplexAZ = 1017, SimplexZA = 1009;
inline constexpr int Unlocked = 1123, Locked = 1122;
inline constexpr int VpConnection = 1216, EpdEnable = 1340, Create = 1054, Cancel = 2;
}  // namespace newconn

// Classes of service as attribute 36006 codes them.
inline constexpr int kServiceLow = 1, kServiceHigh = 3, kServiceMedium = 6;

class CNewConnectionDlg : public QDialog, public node::CInputDialog {
    Q_OBJECT
public:
    // Presets are 1-based shelf, slot and port. frame: where the new
    // connection's window opens (may be null).
    CNewConnectionDlg(int shelf, int slot, int port, int vpi, int vci, CMainFrame* frame, QWidget* parent = nullptr);
    ~CNewConnectionDlg() override;

    std::int32_t GetIfIndexA() override { return m_ifIndexA; }
    std::int32_t GetShelfA() override { return m_shelfA; }
    std::int32_t GetSlotA() override { return m_slotA; }
    std::int32_t GetPortA() override { return m_portA; }
    std::int32_t GetVpiA() override { return m_vpiA; }
    std::int32_t GetVciA() override { return m_vciA; }
    std::int32_t GetIfIndexZ() override { return m_ifIndexZ; }
    std::int32_t GetShelfZ() override { return m_shelfZ; }
    std::int32_t GetSlotZ() override { return m_slotZ; }
    std::int32_t GetPortZ() override { return m_portZ; }
    std::int32_t GetVpiZ() override { return m_vpiZ; }
    std::int32_t GetVciZ() override { return m_vciZ; }
    std::int32_t GetPriorityA() override { return m_priorityA; }
    std::int32_t GetPriorityZ() override { return m_priorityZ; }
    std::int32_t GetAdminState() override { return m_adminState + 1; }
    std::int32_t GetTopology() override { return m_topology + 1; }
    std::int32_t GetEpdEnable() override { return m_epd; }

    // The connection a successful Create made (the dialog holds no reference to it).
    node::ObjectRef Created() const { return m_created; }
    bool IsCreating() const { return m_creating; }
    // The template's size, the dialog's minimum.
    static QSize TemplateSize();

    void reject() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    // Controls into fields; false (after a box) when a number edit holds no number.
    bool GetData();
    void OnShelfChange();
    void OnSlotChange();
    void OnCreate();
    void OnOK();
    void OnVpConnection();
    void SetPriority(int value);
    void SetCreating(bool creating);

    CMainFrame* m_frame;
    std::unique_ptr<WindowBinding> m_binding;
    node::ObjectRef m_created;

    QComboBox* m_shelfCombo;
    QComboBox* m_slotCombo;
    QComboBox* m_controlSlotCombo;
    QComboBox* m_portCombo;
    QLineEdit* m_vpiAEdit;
    QLineEdit* m_vciAEdit;
    QRadioButton* m_classA[3];
    QComboBox* m_shelfZCombo;
    QComboBox* m_slotZCombo;
    QComboBox* m_portZCombo;
    QLineEdit* m_vpiZEdit;
    QLineEdit* m_vciZEdit;
    QRadioButton* m_classZ[3];
    QRadioButton* m_topologyRadios[3];
    QRadioButton* m_adminRadios[2];
    QCheckBox* m_vpCheck;
    QCheckBox* m_epdCheck;
    QPushButton* m_createButton;
    QPushButton* m_cancelButton;

    int m_shelfA, m_slotA, m_controlSlot, m_portA, m_vciA, m_vpiA;
    int m_shelfZ = 0, m_slotZ = 5, m_portZ = 0, m_vciZ = 0, m_vpiZ = 0;
    int m_adminState = 0, m_topology = 0;
    bool m_vpConnection = false;
    int m_ifIndexA = 0, m_ifIndexZ = 0;
    int m_epd = 2;
    int m_priorityA = kServiceLow, m_priorityZ = kServiceLow;
    bool m_creating = false;
};

// Runs the dialog modally over the frame with 1-based presets; the created
// connection, or null when none was created.
node::ObjectRef RunNewConnectionDlg(CMainFrame* frame, int shelf, int slot, int port, int vpi, int vci);

}  // namespace k71q::shell
