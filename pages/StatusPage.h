#pragma once
// The first tab of a card, shelf, port, connection, virtual link or
// protection group: its conditions, its administrative state and, for a line
// card's port, the managed interface; Create, Delete and Reset Card.
#include <cstdint>
#include <functional>
#include <string>

#include "pages/ObjectPage.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace k71q::pages {

class CObjectStatusPage : public CObjectPage {
    Q_OBJECT
public:
    // protectionGroup: 1 only when the protection group object makes the page.
    CObjectStatusPage(node::CManagedObject* object, int protectionGroup);
    ~CObjectStatusPage() override;

    void ReadValues() override;
    void ShowValues() override;
    // Re-reads on every Redisplay: cards and shelves clear their changed flag
    // once their shelf is told, before this page gets to look at it.
    void OnObjectChanged() override;
    // Appends the text of a string id with its image; nothing for an unknown id.
    void InsertCondition(unsigned stringId, int image);

    // The questions and notices of the page; true means OK. Tests answer them.
    enum class Ask { Ok, OkCancel };
    using AskHandler = std::function<bool(const std::string& text, Ask buttons)>;
    static void SetAskHandler(AskHandler handler);

    QListWidget* Conditions() const { return m_list; }
    // How often the conditions list was built.
    int Rebuilds() const { return m_rebuilds; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

private:
    void OnAdminRadio(int code, QRadioButton* radio);
    void OnInterfaceRadio(int code, QRadioButton* radio);
    void OnResetCard();
    void OnDelete();
    void OnCreate();
    void DisableActions();
    std::uint32_t Id(int which) const;
    int CardTypeOfPort() const;

    int m_availability = 0;
    int m_prevAvailability = -1;
    int m_operational = 0;
    int m_prevOperational = -1;
    int m_admin = 0;
    int m_interface = 0;
    std::uint32_t m_conditions = 0;
    std::int64_t m_prevConditions = -1;
    int m_connection = 0;
    int m_prevExists = 0;
    const int m_protectionGroup;
    int m_group = 0;
    int m_rebuilds = 0;

    QListWidget* m_list = nullptr;
    QGroupBox* m_adminGroup = nullptr;
    QRadioButton* m_unlocked = nullptr;
    QRadioButton* m_locked = nullptr;
    QGroupBox* m_interfaceGroup = nullptr;
    QRadioButton* m_yes = nullptr;
    QRadioButton* m_no = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_reset = nullptr;
};

}  // namespace k71q::pages
