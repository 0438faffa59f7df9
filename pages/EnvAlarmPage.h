#pragma once
// The Environmental Alarms tab of a shelf: enable state, logic and state of
// each alarm input, changed locally and sent with Apply Changes.
#include <array>

#include "pages/QueuePages.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace k71q::pages {

class CEnvAlarmPage final : public CLaidOutPage {
    Q_OBJECT
public:
    static constexpr int kInputs = 9;
    explicit CEnvAlarmPage(node::CManagedObject* shelf);
    void ReadValues() override;
    void ShowValues() override;

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

private:
    struct Row {
        QLabel* label = nullptr;
        std::array<QRadioButton*, 2> enable{};
        std::array<QRadioButton*, 2> logic{};
        QLabel* state = nullptr;
    };
    int InputCount() const;
    void Apply();

    std::array<int, kInputs> m_enable{};
    std::array<int, kInputs> m_logic{};
    std::array<int, kInputs> m_state{};
    std::array<Row, kInputs> m_rows{};
    QPushButton* m_apply = nullptr;
};

}  // namespace k71q::pages
