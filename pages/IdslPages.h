#pragma once
// The IDSL tab (IDSL mode with Apply, the IDSL loop test with immediate
// SETs) and the Channels tab of an IDSL port, which edits one of the port's
// eight channels at a time.
#include <array>
#include <cstdint>

#include "pages/QueuePages.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace k71q::node {
class CIdslChannel;
class CIdslPort;
class CPort;
}  // namespace k71q::node

namespace k71q::pages {

namespace idslid {
inline constexpr int IdslMode = 1463;
inline constexpr int Apply = 1467;
inline constexpr int TestMode = 1465;
inline constexpr int Duration = 1466;
inline constexpr int Address = 1094;
inline constexpr int Start = 1054;
inline constexpr int Stop = 1055;
}  // namespace idslid

namespace channelid {
inline constexpr int List = 1319;
inline constexpr int Display = 1306;
inline constexpr int DataGroup = 1320;
inline constexpr int Vci = 1052;
inline constexpr int Apply = 1054;
inline constexpr std::array<int, 3> kMapping{1308, 1309, 1310};
inline constexpr std::array<int, 6> kInterworking{1311, 1312, 1313, 1314, 1315, 1318};
inline constexpr std::array<int, 2> kNetwork{1316, 1317};
}  // namespace channelid

class CIdslPage final : public CLaidOutPage {
    Q_OBJECT
public:
    CIdslPage(node::CManagedObject* provisioning, node::CPort* port);

    // List index of a node test mode (14025), -1 when the list has none.
    static int TestModeIndex(int value);
    // Node test mode of a list index, 0 when the index names none.
    static int TestModeValue(int index);

    void ReadValues() override;
    void ShowValues() override;
    void OnStart();
    void OnStop();
    bool IsTestEdited() const { return m_testEdit; }

protected:
    void BuildControls() override;
    void OnCommand(int controlId, int code) override;

private:
    void OnModeChange();
    void OnApply();
    // The test fields into the page's values; a prompt and false when one does not convert.
    bool ReadTestFields();

    int m_modeIndex = -1;
    int m_testMode = -1;
    int m_duration = 0;
    int m_address = 0;
    bool m_testEdit = false;
    QComboBox* m_mode = nullptr;
    QPushButton* m_apply = nullptr;
    QComboBox* m_testModes = nullptr;
    QLineEdit* m_durationEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
};

class CChannelsPage final : public CLaidOutPage {
    Q_OBJECT
public:
    explicit CChannelsPage(node::CIdslPort* port);

    void ReadValues() override;
    void ShowValues() override;
    void OnObjectChanged() override;
    void OnDisplayChannel();
    // Index 0-7 of the channel shown on the right.
    int ShownChannel() const { return m_channel; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SizeColumns();
    node::CIdslChannel* ChannelObject(int index) const;
    void OnRadio(int controlId);
    void OnVciChange(bool leaving);
    void MarkChannelDirty();
    void OnApply();

    node::CIdslPort* m_port;  // the page's object
    int m_channel = 0;
    int m_vci = 0;
    int m_mapping = 0;
    int m_interworking = 0;
    int m_network = 0;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_display = nullptr;
    QGroupBox* m_data = nullptr;
    QLineEdit* m_vciEdit = nullptr;
    std::array<QAbstractButton*, 3> m_mappingButtons{};
    std::array<QAbstractButton*, 6> m_interworkingButtons{};
    std::array<QAbstractButton*, 2> m_networkButtons{};
    QPushButton* m_apply = nullptr;
};

}  // namespace k71q::pages
