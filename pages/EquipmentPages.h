/*
 * Declares four pages that follow one cycle: BuildControls creates the widgets, ReadValues fills
 * the value members from the object, and ShowValues puts those on screen. After construction the
 * widget pointers are null until the page's own BuildControls has run, so List and the other
 * widget getters can return null. The attr ids are the keys under which values are read and set.
 */
#pragma once
// Inventory and node-wide pages: the Config page of a card or shelf, the
// node's System and Config pages and a card's Versions page.
#include <array>
#include <string>

#include "pages/ObjectPage.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QLineEdit;

namespace k71q::pages {

namespace attr {
inline constexpr std::uint32_t SysName = 2001, SysLocation = 2002;
inline constexpr std::uint32_t NodeName = 4001, McpSync = 4010, SaveCommand = 4011, LastSave = 4012, SoftwareVersion = 4013;
inline constexpr std::uint32_t Serial = 8006, HardwareVersion = 8007, Clei = 8008, CardName = 8009;
inline constexpr std::uint32_t ActualType = 8011, ConfigType = 8015, ClockProvisioning = 8016;
inline constexpr std::uint32_t FirstVersion = 10001;
}  // namespace attr

// Serves cards and shelves alike: m_group decides which rows are read and shown.
class CEquipmentConfigPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CEquipmentConfigPage(node::CManagedObject* object);
    void ReadValues() override;
    void ShowValues() override;

    QTreeWidget* List() const { return m_list; }
    int Clock() const { return m_clock; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;
    // Card type at a 0-based position of the shown shelf; 0 without a card.
    virtual int CardTypeAt(int position);

private:
    void SetClock(int code);
    void ShowClockChoices();

    std::string m_serial, m_clei, m_hardware, m_name;
    int m_actualType = 0;
    int m_configType = 0;
    // Clock code 1 to 4 once a click has set it; 0 until one is read or clicked.
    int m_clock = 0;
    int m_group = -1;
    QTreeWidget* m_list = nullptr;
    QGroupBox* m_clockGroup = nullptr;
    // The radio for code c is at index c - 1.
    std::array<QRadioButton*, 4> m_clockRadios{};
    QPushButton* m_toActual = nullptr;
};

// A refresh renews the three listed values at all times, but the node name only while the page is
// not dirty.
class CSystemConfigPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CSystemConfigPage(node::CManagedObject* object);
    void ReadValues() override;
    void ShowValues() override;

    QTreeWidget* List() const { return m_list; }
    QLineEdit* NodeNameEdit() const { return m_edit; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

private:
    std::string m_nodeName, m_sysName, m_location, m_software;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_edit = nullptr;
};

// A click on SAVE changes no member of this page; MarkSaveInProgress is what shows that a save
// runs.
class CSystemPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CSystemPage(node::CManagedObject* object);
    void ReadValues() override;
    void ShowValues() override;
    // The Save command is on its way: "In Progress" until the node's next values.
    void MarkSaveInProgress();

    QListWidget* StatusLine() const { return m_status; }

protected:
    void BuildControls() override;
    void OnCommand(int controlId, int code) override;

private:
    void SetMcpSync(int code);

    // 1 is Yes and 2 is No; 0 until a value is read or clicked.
    int m_mcpSync = 0;
    int m_saveCommand = 0;
    int m_lastSave = 0;
    QListWidget* m_status = nullptr;
    QRadioButton* m_yes = nullptr;
    QRadioButton* m_no = nullptr;
};

class CSubsystemVersionsPage : public CObjectPage {
    Q_OBJECT
public:
    explicit CSubsystemVersionsPage(node::CManagedObject* object);
    void ReadValues() override;
    void ShowValues() override;

    QTreeWidget* List() const { return m_list; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;

private:
    // One entry for each id from 10001 to 10017, at the index id - FirstVersion; an id past that
    // range needs a larger array.
    std::array<std::string, 17> m_versions;
    QTreeWidget* m_list = nullptr;
};

}  // namespace k71q::pages
