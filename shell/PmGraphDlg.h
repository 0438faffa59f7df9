#pragma once
// The PM graph (dialog 171): an interface's counters over the twelve bins
// and the two days, one curve per selected counter, near or far end.
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "node/PmGraph.h"
#include "node/PmHistory.h"
#include "shell/QtAdapters.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace k71q::shell {

namespace graphid {
inline constexpr int FirstSeries = 1099;  // 1099-1112
inline constexpr int Near = 1330;
inline constexpr int Far = 1331;
inline constexpr int TypeGroup = 1333;
inline constexpr int Close = 1;
inline constexpr int Refresh = 1306;
inline constexpr int GraphInvalid = 1334;
inline constexpr int Progress = 1245;
inline constexpr int Label = 1436;
inline constexpr int FirstReadout = 1501;  // 1501-1514
inline constexpr int DayGroup = 1442;
inline constexpr int DayCurrent = 1443;
inline constexpr int DayPrevious = 1444;
inline constexpr int IntervalLabel = 1445;
inline constexpr int QueueLabel = 1446;
}  // namespace graphid

class CPmGraphDlg;

// The drawing: legend, grid and curves, in the widget's own coordinates.
class CPmGraphView : public QWidget {
    Q_OBJECT
public:
    explicit CPmGraphView(CPmGraphDlg* dialog);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPmGraphDlg* m_dialog;
};

// "Label": the focused series' name on a swatch of its colour.
class CPmSwatchLabel : public QLabel {
    Q_OBJECT
public:
    explicit CPmSwatchLabel(QWidget* parent);
    void SetColour(std::uint32_t colour);
    std::uint32_t Colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t m_colour = 0xFFFFFF;
};

class CPmGraphDlg : public QDialog {
    Q_OBJECT
public:
    CPmGraphDlg(node::CPmHistory* history, int far, QWidget* parent = nullptr);
    ~CPmGraphDlg() override;

    winmsg::WindowHandle Handle() const { return m_binding ? m_binding->Handle() : winmsg::kNoWindow; }
    bool IsFetching() const { return m_fetching; }
    int FarFlag() const { return m_far; }
    int SeriesCount() const { return m_seriesCount; }
    int FocusedSeries() const { return m_focused; }
    const std::list<int>& Selected() const { return m_selected; }
    bool GraphInvalidChecked() const;
    // Every existing record has been read at least once.
    bool RecordsLoaded() const;
    const node::PmRecordValues& Values(int series) const { return m_values[static_cast<std::size_t>(series - 1)]; }
    const node::PmRecordValues& Status() const { return m_status; }
    std::uint32_t Colour(int series) const { return node::kPmSeriesColours[static_cast<std::size_t>(series - 1)]; }

    // A control notification as the dialog's command handler sees it.
    void OnCommand(int controlId);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void SetTitles();
    void ReadValues();
    void UpdateInvalidBox();
    void OnRecordRead();
    void OnSeriesBox(int series);
    void StartFetch();
    void Repaint();

    node::CPmHistory* m_history;
    std::unique_ptr<WindowBinding> m_binding;
    int m_far;
    bool m_ready = true;
    bool m_fetching = true;
    std::list<int> m_selected;  // most recently selected first
    int m_focused = 1;
    int m_seriesCount = 0;
    node::PmSeriesTable m_spec;
    node::PmRecordValues m_status{};
    std::array<node::PmRecordValues, node::kPmGraphMaxSeries> m_values{};

    CPmGraphView* m_view = nullptr;
    std::array<QCheckBox*, node::kPmGraphMaxSeries> m_boxes{};
    QGroupBox* m_typeGroup = nullptr;
    QRadioButton* m_nearRadio = nullptr;
    QRadioButton* m_farRadio = nullptr;
    QPushButton* m_refresh = nullptr;
    QCheckBox* m_invalid = nullptr;
    QProgressBar* m_progress = nullptr;
    CPmSwatchLabel* m_label = nullptr;
    std::array<QLineEdit*, node::kPmGraphRecords> m_readouts{};
    QGroupBox* m_dayGroup = nullptr;
    QLabel* m_intervalLabel = nullptr;
    QLabel* m_queueLabel = nullptr;
};

// Runs the graph for a PM object's owner and kind at the given end, as the
// page's Graph button does: registered as the PM graph window meanwhile.
void RunPmGraph(node::CPm* pm, int far, QWidget* parent);

}  // namespace k71q::shell
