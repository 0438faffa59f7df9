#pragma once
// The pages of a connection and of a virtual channel link: the Connection
// page (both ends, topology, EPD, cell counts), Link Config and OAM Config.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "node/Connection.h"
#include "node/ConnectionActuals.h"
#include "pages/ObjectPage.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace k71q::pages {

namespace connid {
inline constexpr int ShelfA = 1065, SlotA = 1066, ControlSlotA = 1047, PortA = 1067, VpiA = 1048, VciA = 1050;
inline constexpr int ShelfZ = 1044, SlotZ = 1046, PortZ = 1049, VpiZ = 1051, VciZ = 1052;
inline constexpr int ShowA = 1054, ShowZ = 1055, Duplex = 1016, SimplexAZ = 1017, SimplexZA = 1009;
inline constexpr int VpConnection = 1216, EpdEnable = 1340, CellCounts = 1422, CellGroup = 1421, Reset = 1306;
}  // namespace connid

class CConnectionPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CConnectionPage(node::CManagedObject* object);
    ~CConnectionPage() override;
    void ReadValues() override;
    void ShowValues() override;
    void SetActive(bool active) override;

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

private:
    node::CConnection* m_connection;
    node::Ref<node::CConnectionActuals> m_actuals;
    bool m_attached = false;
    int m_shelfA = 0, m_slotA = 0, m_portA = 0, m_shelfZ = 0, m_slotZ = 0, m_portZ = 0;
    std::string m_vpiA, m_vciA, m_vpiZ, m_vciZ;
    int m_vpiAValue = 0;
    int m_topology = 0;
    int m_epd = 0;
    std::uint32_t m_ingress = 0, m_egress = 0, m_ingressBase = 0, m_egressBase = 0;
    bool m_showA = true, m_showZ = true;
    bool m_read = false;

    QComboBox* m_shelfACombo = nullptr;
    QComboBox* m_slotACombo = nullptr;
    QComboBox* m_controlSlotACombo = nullptr;
    QComboBox* m_portACombo = nullptr;
    QLineEdit* m_vpiAEdit = nullptr;
    QLineEdit* m_vciAEdit = nullptr;
    QComboBox* m_shelfZCombo = nullptr;
    QComboBox* m_slotZCombo = nullptr;
    QComboBox* m_portZCombo = nullptr;
    QLineEdit* m_vpiZEdit = nullptr;
    QLineEdit* m_vciZEdit = nullptr;
    QPushButton* m_showAButton = nullptr;
    QPushButton* m_showZButton = nullptr;
    QRadioButton* m_topologyRadios[3] = {};
    QCheckBox* m_vpCheck = nullptr;
    QCheckBox* m_epdCheck = nullptr;
    QTreeWidget* m_counts = nullptr;
};

namespace portconnid {
inline constexpr int List = 1055, OpenConnection = 1056, NewConnection = 1054;
}  // namespace portconnid

// The links and connections that a line port carries.
class CColumnHeadings;

class CPortConnectionsPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CPortConnectionsPage(node::CManagedObject* object);
    void ReadValues() override {}
    void ShowValues() override;

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

private:
    void OnOpenConnection();
    void OnNewConnection();

    QTreeWidget* m_list = nullptr;
    CColumnHeadings* m_headings = nullptr;
};

// "Link option dialog": what to do with a link that carries no connection.
class CLinkOptionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDeleteLink = 1128, kNewConnection = 3;
    explicit CLinkOptionDlg(QWidget* parent = nullptr);
    // 1 Delete Link, 2 New Connection, 0 Cancel.
    int Result() const { return m_result; }

private:
    int m_result = 0;
};

class CLinkConfigPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CLinkConfigPage(node::CManagedObject* object);
    void ReadValues() override;
    void ShowValues() override;

protected:
    void BuildControls() override;

private:
    int m_purpose = 0, m_serviceClass = 0, m_vpi = 0, m_vci = 0;
    // Indexed by code - 1 (36006: 1 Low ... 6 Medium; 36005: 1 Other ... 5 SigData).
    QRadioButton* m_classRadios[6] = {};
    QRadioButton* m_purposeRadios[5] = {};
    QLineEdit* m_vpiEdit = nullptr;
    QLineEdit* m_vciEdit = nullptr;
};

class COamConfigPage : public CObjectPage {
    Q_OBJECT
public:
    explicit COamConfigPage(node::CManagedObject* object);
    void ReadValues() override;
    void ShowValues() override;

protected:
    void BuildControls() override;
    void OnCommand(int controlId, int code) override;

private:
    int m_endPoint = 0, m_oam = 0, m_cellType = 0, m_result = 0;
    std::string m_location;
    QAbstractButton* m_oamRadios[2] = {};
    QAbstractButton* m_endPointRadios[4] = {};
    QAbstractButton* m_cellTypeRadios[3] = {};
    QLineEdit* m_locationEdit = nullptr;
    QLineEdit* m_resultEdit = nullptr;
};

// The loopback result text of attribute 36010.
std::string LoopbackResultText(int value);

// A link end's rows in a grid: "Shelf:", "Slot:", "Port:", "VPI:" and "VCI:"
// beside their fields (rows 0-4; more than one slot field share the row, one
// of them shown at a time; none leaves the row without a field).
void AddEndPointRows(QGridLayout* grid, QWidget* shelf, std::initializer_list<QWidget*> slotFields, QWidget* port,
                     QWidget* vpi, QWidget* vci);

}  // namespace k71q::pages
