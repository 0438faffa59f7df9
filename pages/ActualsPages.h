#pragma once
// The read-only "Actuals" tab of a DSL, T1/E1 or CAP2 line port: the line's
// current values as the node reports them. The page attaches itself to its
// actuals object while it is the active tab, so the values are read only
// while somebody looks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "node/Actuals.h"
#include "pages/ObjectPage.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;

namespace k71q::pages {

// Control ids of dialog 2030.
namespace actid {
inline constexpr int UpGroup = 1236;
inline constexpr int UpList = 1082;
inline constexpr int DownGroup = 1237;
inline constexpr int DownList = 1081;
inline constexpr int ResetCounters = 1056;
}  // namespace actid

enum class ActualFormat {
    Heading,
    Blank,
    Count,
    Thousands,
    Hundredths,
    Hex,
    Signed,
    Elapsed,
    BertResult,
    OperationMode,
    BadProvStatus,
    Text,
};

// The value column's text of one value.
std::string FormatActual(ActualFormat format, std::int32_t value);

// One row of an actuals list: label, attribute (0: none), format, and
// whether it is a counter that "Locally Reset Counters" rebases.
struct ActualRow {
    const char* label;
    std::uint32_t attribute;
    ActualFormat format;
    bool counter;
};

// Common part of the two pages: the two lists, attachment while active.
class CActualsPageBase : public CObjectPage {
    Q_OBJECT
public:
    CActualsPageBase(node::CManagedObject* object);
    ~CActualsPageBase() override;
    void SetActive(bool active) override;

    QTreeWidget* UpList() const { return m_up; }
    QTreeWidget* DownList() const { return m_down; }

protected:
    void BuildControls() override;
    // Measures the form once: the page's least size, beyond which its lists
    // take the room of the tab, and its template size with every row of its
    // lists in view, which the window grows for.
    void SizeFromLayout();
    virtual void Attach(bool attach) = 0;
    // Name and Value columns of the given thirds of the list's width, never
    // narrower than their titles.
    static void SetColumns(QTreeWidget* list, int nameThirds, int valueThirds);
    static void AddRow(QTreeWidget* list, const QString& label, const QString& value);
    // Gives the attachment back; the derived destructor calls it while Attach still works.
    void Detach();
    // The row labels each list can show: its Name column (two thirds of the
    // list) is made wide enough for the longest at the page's font.
    void SetRowLabels(std::vector<const char*> up, std::vector<const char*> down);
    // Column widths once the lists have their final size.
    void LayOutLists(int upNameThirds, int upValueThirds, int downNameThirds, int downValueThirds);

    QGroupBox* m_upGroup = nullptr;
    QGroupBox* m_downGroup = nullptr;
    QTreeWidget* m_up = nullptr;
    QTreeWidget* m_down = nullptr;
    QPushButton* m_reset = nullptr;

private:
    static void FitNameColumn(QTreeWidget* list, const std::vector<const char*>& labels);

    bool m_attached = false;
    std::vector<const char*> m_upLabels;
    std::vector<const char*> m_downLabels;
};

class CLineActualsPage final : public CActualsPageBase {
    Q_OBJECT
public:
    CLineActualsPage(node::CPortActuals* actuals, int cardType);
    ~CLineActualsPage() override;

    void ReadValues() override;
    void ShowValues() override;
    void OnResetCounters();
    bool ResetActive() const { return m_resetActive; }

protected:
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;
    void Attach(bool attach) override;

private:
    std::vector<ActualRow> AtucRows();
    std::vector<ActualRow> AturRows();
    bool AturHidden();

    node::Ref<node::CPortActuals> m_actuals;
    const int m_cardType;
    std::map<std::uint32_t, std::int32_t> m_values;
    std::map<std::uint32_t, std::uint32_t> m_baselines;
    std::string m_serial;
    bool m_resetActive = false;
    bool m_t1e1 = false;
    bool m_imux = false;
};

class CCapActualsPage final : public CActualsPageBase {
    Q_OBJECT
public:
    explicit CCapActualsPage(node::CCapActuals* actuals);
    ~CCapActualsPage() override;

    void ReadValues() override;
    void ShowValues() override;

protected:
    void OnInitDialog() override;
    void Attach(bool attach) override;

private:
    node::Ref<node::CCapActuals> m_actuals;
    std::map<std::uint32_t, std::int32_t> m_values;
};

}  // namespace k71q::pages
