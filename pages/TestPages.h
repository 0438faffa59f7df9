#pragma once
// The Test tab of a line, trunk or line-card port: the loop test of the
// port's family run with immediate SETs. The page speaks of the generic test
// attributes and maps them to the family's own.
#include <array>
#include <cstdint>

#include "pages/QueuePages.h"

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace k71q::node {
class CPort;
}

namespace k71q::pages {

namespace testid {
inline constexpr int AtucGroup = 1504;
inline constexpr int ModeGroup = 1505;
inline constexpr int DurationGroup = 1506;
inline constexpr int SecondsLabel = 1507;
inline constexpr int CommandGroup = 1508;
inline constexpr int Duration = 1093;
inline constexpr int Start = 1054;
inline constexpr int Stop = 1055;
// The mode radios, values 1 to 11 in this order ("None" is hidden).
inline constexpr std::array<int, 11> kModes{1091, 1092, 1008, 1094, 1010, 1012, 1013, 1290, 1015, 1016, 1017};
}  // namespace testid

// The generic test attributes that the page reads and sets.
inline constexpr std::uint32_t kTestModeAttribute = 18523;
inline constexpr std::uint32_t kTestDurationAttribute = 18525;
inline constexpr std::uint32_t kTestCommandAttribute = 18527;

class CTestPage final : public CLaidOutPage {
    Q_OBJECT
public:
    // `object`: the port's provisioning object, or the port itself when it
    // has none (CAP2).
    CTestPage(node::CPort* port, node::CManagedObject* object);

    // The attribute of the port family that stands for a generic test
    // attribute; anything the table does not cover is returned unchanged.
    static std::uint32_t MapTestAttribute(int portKind, int cardType, std::uint32_t attributeId);
    std::uint32_t MapTestAttribute(std::uint32_t attributeId) const;

    void ReadValues() override;
    void ShowValues() override;

    void OnStartAtuc();
    void OnStopAtuc();
    int Mode() const { return m_mode; }
    int Duration() const { return m_duration; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

private:
    QAbstractButton* Radio(int value) const;
    void EnableModes(std::initializer_list<int> values, bool enable);
    void OnModeClicked(int value);
    void OnDurationChange();
    void OnDurationKillFocus();

    // Taken from the port at construction: the page keeps no pointer to it.
    int m_kind;
    int m_cardType;
    bool m_t1e1;
    bool m_imux;
    int m_mode = 0;
    int m_duration = 0;
    std::array<QAbstractButton*, 11> m_radios{};
    QLineEdit* m_durationEdit = nullptr;
    QLabel* m_seconds = nullptr;
    QGroupBox* m_atuc = nullptr;
    QGroupBox* m_modeGroup = nullptr;
    QGroupBox* m_durationGroup = nullptr;
    QGroupBox* m_commandGroup = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
};

// An integer typed in a field, without the process locale; blanks around it
// are allowed. False when the text is not a whole int.
bool ParseFieldInt(const QString& text, int& value);

}  // namespace k71q::pages
