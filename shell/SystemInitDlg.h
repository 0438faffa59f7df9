#pragma once
// The System Initialization dialog (template 2027): the node's management
// addresses, the read-only SNTP settings and the in-band management
// connection, which Create Conn makes as a node-terminated connection to the
// trunk. OK sends the changed addresses as one SET to the node object.
#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "node/InputDialog.h"
#include "node/ManagedObject.h"
#include "shell/QtAdapters.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace k71q::shell {

class CMainFrame;
class COctetEdit;

namespace sysinit {
inline constexpr int Vpi = 1257, Vci = 1258, ConnId = 1259, CreateConn = 1260;
inline constexpr int Nmp2Group = 1347, Nmp1Group = 1341, Nmp1Ethernet = 1342, Nmp1Gateway = 1345;
inline constexpr int Nmp1IpLabel = 1343, Nmp1MaskLabel = 1344, Nmp1GatewayLabel = 1346;
inline constexpr int SntpBroadcast = 1129, SntpRequest = 1130, SystemName = 1147;
inline constexpr int Ok = 1, Cancel = 2;
}  // namespace sysinit

// One address of the dialog: its attribute, where it lives and its four edits.
struct SystemAddress {
    std::uint32_t attribute;
    bool inband;  // on the node's in-band management object
    std::array<int, 4> edits;
    bool readOnly;
};

// In the order OK compares them (the SNTP mode follows 4016).
inline constexpr std::array<SystemAddress, 9> kSystemAddresses{{
    {4003, false, {1131, 1132, 1133, 1134}, false},
    {4005, false, {1135, 1136, 1137, 1138}, false},
    {4008, false, {1060, 1061, 1062, 1063}, false},
    {4006, false, {1139, 1140, 1141, 1142}, false},
    {4007, false, {1143, 1144, 1145, 1146}, false},
    {4009, false, {1068, 1069, 1070, 1071}, false},
    {4016, false, {1064, 1065, 1066, 1067}, true},
    {40001, true, {1248, 1250, 1251, 1252}, false},
    {40002, true, {1253, 1254, 1255, 1256}, false},
}};

class CSystemInitDlg : public QDialog, public node::CInputDialog {
    Q_OBJECT
public:
    // frame: where "Edit Conn" opens the connection's window (may be null).
    explicit CSystemInitDlg(CMainFrame* frame, QWidget* parent = nullptr);
    ~CSystemInitDlg() override;

    std::int32_t GetIfIndexZ() override { return m_ifIndexZ; }
    std::int32_t GetShelfZ() override { return 1; }
    std::int32_t GetSlotZ() override { return 5; }
    std::int32_t GetPortZ() override { return 1; }
    std::int32_t GetVpiZ() override { return m_vpi; }
    std::int32_t GetVciZ() override { return m_vci; }
    std::int32_t GetPriorityA() override { return 1; }
    std::int32_t GetPriorityZ() override { return 1; }
    std::int32_t GetAdminState() override { return 1; }
    std::int32_t GetTopology() override { return 1; }
    std::int32_t GetEpdEnable() override { return 2; }

    bool IsCreating() const { return m_creating; }
    int ConnId() const { return m_connId; }
    COctetEdit* Octet(std::size_t address, std::size_t octet) const { return m_edits[address][octet]; }

    void OnCreateConn();
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using Octets = std::array<int, 4>;
    void BuildControls();
    void OnInitDialog();
    // Controls into fields; false (after a box, the dialog open) on a bad value.
    bool GetData();
    void OnOctetChange(std::size_t address, std::size_t octet);
    void OnCreateDone();
    void SetCreating(bool creating);
    void ShowConnection();

    CMainFrame* m_frame;
    std::unique_ptr<WindowBinding> m_binding;

    std::array<std::array<COctetEdit*, 4>, kSystemAddresses.size()> m_edits{};
    QLineEdit* m_vpiEdit;
    QLineEdit* m_vciEdit;
    QLineEdit* m_connIdEdit;
    QLineEdit* m_nameEdit;
    QPushButton* m_createButton;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QRadioButton* m_sntpModes[2];
    QGroupBox* m_nmp2Group;

    std::array<Octets, kSystemAddresses.size()> m_fields{};
    // What the dialog showed: an untouched field never undoes a change made on the node meanwhile.
    std::array<Octets, kSystemAddresses.size()> m_shown{};
    int m_vpi = 0, m_vci = 0, m_connId = 0;
    int m_sntpMode = 0, m_shownSntpMode = 0;
    std::string m_systemName;
    int m_ifIndexZ = 0;
    bool m_creating = false;
};

// The Tools command "Initialize System": the dialog modally, owned by the main window.
void RunSystemInitDlg(CMainFrame* frame);

}  // namespace k71q::shell
