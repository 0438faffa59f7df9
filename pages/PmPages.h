#pragma once
// The performance-data tabs: one PM object's counters for the interval that
// the page writes into it, with Refresh, Clear and Graph.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "node/Pm.h"
#include "pages/ObjectPage.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace k71q::pages {

// Control ids of dialog 2025.
namespace pmid {
inline constexpr int IntervalGroup = 1051;
inline constexpr int FifteenMin = 1165;
inline constexpr int Daily = 1110;
inline constexpr int Bin = 1168;
inline constexpr int BinSpin = 1169;
inline constexpr int TypeGroup = 1167;
inline constexpr int Near = 1164;
inline constexpr int Far = 1166;
inline constexpr int Refresh = 1049;
inline constexpr int Clear = 1105;
inline constexpr int Graph = 1054;
inline constexpr int DataGroup = 1180;
inline constexpr int List = 1163;
inline constexpr int RunningList = 1170;
inline constexpr int PriorityLabel = 1383;
inline constexpr int Priority = 1357;
inline constexpr int DirectionLabel = 1382;
inline constexpr int Direction = 1361;
}  // namespace pmid

// The up-down control next to the bin field: steps the field's number within its range.
class CBinSpin : public QWidget {
    Q_OBJECT
public:
    explicit CBinSpin(QWidget* parent);
    void SetBuddy(QLineEdit* edit) { m_buddy = edit; }
    void SetRange(int low, int high);
    int Low() const { return m_low; }
    int High() const { return m_high; }
    // Steps the buddy's number by delta (clamped); emits stepped when it changed.
    void Step(int delta);

signals:
    void stepped();

private:
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_low = 1;
    int m_high = 12;
};

class CPmPage : public CObjectPage {
    Q_OBJECT
public:
    // The Clear question; tests answer it. True means OK.
    using AskHandler = std::function<bool(const std::string& text)>;
    static void SetAskHandler(AskHandler handler);

    CPmPage(node::CPm* pm, unsigned captionId);
    ~CPmPage() override;

    void ReadValues() override;
    void ShowValues() override;
    void SetActive(bool active) override;

    node::CPm* Pm() const { return m_pm; }
    int FarFlag() const { return m_far; }
    int BinNumber() const { return m_bin; }
    // The interval code for the page's selection.
    int IntervalCode() const;

protected:
    // One counter row: title and attribute; status rows show Valid/Invalid,
    // elapsed rows hh:mm:ss.
    enum class RowFormat { Count, Status, Elapsed };
    struct Row {
        const char* title;
        std::uint32_t attribute;
        RowFormat format = RowFormat::Count;
    };

    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

    virtual void OnInitPage() {}
    // The rows for the object's current interval, in display order.
    virtual std::vector<Row> Rows() = 0;
    virtual void ReadPmValues();
    virtual void ShowPmValues();
    virtual QString Title() const;

    // The page wide enough for its rows' titles and values, and its template
    // size high enough for all its rows; a derived page's constructor calls
    // it, once its rows are known.
    void ReserveRoomForRows();
    void AddRow(const QString& title, std::uint32_t value, int row, bool status);
    void AddTextRow(const QString& title, const QString& text, int row);
    void ShowTypeGroup();
    void OnRefreshCommand();
    // Lists greyed until the object's next values.
    virtual void DisableLists();
    virtual void EnableLists();
    bool IsDaily() const { return m_interval == 1; }
    // Each column gets its share of the list's width where the cells leave
    // room: one part in `parts`, the first column what the others leave;
    // never less than its widest cell or caption.
    void SetColumns(QTreeWidget* list, const QStringList& titles, int parts);

    node::CPm* m_pm;
    int m_interval = 0;  // 0 "15 Min", 1 "Daily"
    int m_bin = 1;
    int m_far = 0;

    QRadioButton* m_fifteen = nullptr;
    QRadioButton* m_daily = nullptr;
    QLineEdit* m_binEdit = nullptr;
    CBinSpin* m_spin = nullptr;
    QGroupBox* m_typeGroup = nullptr;
    QRadioButton* m_near = nullptr;
    QRadioButton* m_farRadio = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_graph = nullptr;
    QGroupBox* m_dataGroup = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_running = nullptr;
    QLabel* m_priorityLabel = nullptr;
    QComboBox* m_priority = nullptr;
    QLabel* m_directionLabel = nullptr;
    QComboBox* m_direction = nullptr;

private:
    void TakeBin();
    // Lays the form out once, its list with `rows` rows in view: the page's
    // least size and its template size, which the window grows for.
    void MeasureWithRows(int rows);
    int m_rowsListWidth = 0;
    std::vector<std::pair<Row, std::uint32_t>> m_values;
};

class CAtmPmPage final : public CPmPage {
public:
    explicit CAtmPmPage(node::CPm* pm) : CPmPage(pm, 3067) { ReserveRoomForRows(); }

protected:
    std::vector<Row> Rows() override;
};

class CCapPmPage final : public CPmPage {
public:
    explicit CCapPmPage(node::CPm* pm) : CPmPage(pm, 3065) { ReserveRoomForRows(); }

protected:
    std::vector<Row> Rows() override;
};

class CDs3PmPage final : public CPmPage {
public:
    explicit CDs3PmPage(node::CPm* pm) : CPmPage(pm, 3065) { ReserveRoomForRows(); }

protected:
    void OnInitPage() override { ShowTypeGroup(); }
    std::vector<Row> Rows() override;
};

class COc3PmPage final : public CPmPage {
public:
    explicit COc3PmPage(node::CPm* pm) : CPmPage(pm, 3065) { ReserveRoomForRows(); }

protected:
    void OnInitPage() override { ShowTypeGroup(); }
    std::vector<Row> Rows() override;
};

class CLinePmPage final : public CPmPage {
public:
    explicit CLinePmPage(node::CPm* pm) : CPmPage(pm, 3065) { ReserveRoomForRows(); }

protected:
    void OnInitPage() override { ShowTypeGroup(); }
    std::vector<Row> Rows() override;
};

class CQueueCongestionPmPage final : public CPmPage {
public:
    explicit CQueueCongestionPmPage(node::CPm* pm) : CPmPage(pm, 3096) {}
    void SetActive(bool active) override;
    // Rows of the running list (newest first).
    int RunningRows() const;

protected:
    void OnInitPage() override;
    void OnCommand(int controlId, int code) override;
    std::vector<Row> Rows() override;
    void ReadPmValues() override;
    void ShowPmValues() override;
    QString Title() const override;
    void DisableLists() override;
    void EnableLists() override;

private:
    node::CQueueCongestionPm* Queue() const;
    void OnQueueChanged();

    struct Sample {
        std::uint32_t current = 0, max = 0, min = 0, count = 0, dropped = 0, status = 0;
    };
    Sample m_sample;
    // Per page: two open pages must not hide each other's samples.
    std::uint32_t m_lastCount = 0;
};

}  // namespace k71q::pages
