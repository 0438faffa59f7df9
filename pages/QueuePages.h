#pragma once
// The pages of a port's queue manager (Queue Manager, Queue Congestion and
// the Queue Size dialog) and of the trunk cards' protection group.
#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <string>

#include "pages/ObjectPage.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace k71q::node {
class CPort;
class CQueue;
class CQueueManager;
}  // namespace k71q::node

namespace k71q::pages {

// Parses "12.5" or "7" without the locale; false for anything else.
bool ParseDecimal(const QString& text, double& value);
// A page laid out by Qt layouts; the template's size is its minimum.
class CLaidOutPage : public CObjectPage {
    Q_OBJECT
public:
    using CObjectPage::CObjectPage;

protected:
    // Lays the form out once to learn the size it needs at this font, so
    // that the tab gives it room before Create builds it again.
    void Measure(QSize templateSize);
    // The same for a page whose lists take the room of its tab, with `rows`
    // rows of each in view at its template size.
    void MeasureWithRows(QSize templateSize, int rows);
};

// What both queue pages share: the queue selection and its initial rule.
class CQueuePage : public CLaidOutPage {
    Q_OBJECT
public:
    CQueuePage(int templateId, unsigned captionId, node::CQueueManager* manager, node::CPort* port);
    // Priority index 0-2 (Low, Medium, High), direction index 0 Ingress, 1 Egress.
    static int GetQueueIndex(int priorityIndex, int directionIndex);
    int QueueIndex() const { return m_queueIndex; }
    node::CQueue* SelectedQueue() const;

protected:
    void BuildControls() override;
    virtual void BuildForm(QGridLayout* grid) = 0;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;
    virtual void OnPageCommand(int, int) {}
    QString QueueTitle() const;
    // Takes the text of an edit as a number; a message and false when it is none.
    bool TakeNumber(QLineEdit* edit, double& value);

    QComboBox* m_priority = nullptr;
    QComboBox* m_direction = nullptr;
    QGroupBox* m_title = nullptr;
    QPushButton* m_apply = nullptr;

private:
    void OnSelectionChange();

    node::CQueueManager* m_manager;
    node::CPort* m_port;
    int m_priorityIndex = 0;
    int m_directionIndex = 1;
    int m_queueIndex = 0;
};

class CQueueManagerPage final : public CQueuePage {
    Q_OBJECT
public:
    CQueueManagerPage(node::CQueueManager* manager, node::CPort* port);
    void ReadValues() override;
    void ShowValues() override;

protected:
    void BuildForm(QGridLayout* grid) override;
    void OnInitDialog() override;
    void OnPageCommand(int controlId, int code) override;

private:
    void Apply();
    int m_epd = 0, m_efci = 0;
    std::uint32_t m_mask = 0;
    double m_efciThreshold = 0, m_ppd = 0, m_onset = 0, m_abate = 0;
    QCheckBox* m_epdBox = nullptr;
    QCheckBox* m_efciBox = nullptr;
    QLineEdit* m_ppdEdit = nullptr;
    QLineEdit* m_onsetEdit = nullptr;
    QLineEdit* m_abateEdit = nullptr;
    QLineEdit* m_efciEdit = nullptr;
    QTreeWidget* m_conditions = nullptr;
};

class CQueueCongestionPage final : public CQueuePage {
    Q_OBJECT
public:
    CQueueCongestionPage(node::CQueueManager* manager, node::CPort* port);
    void ReadValues() override;
    void ShowValues() override;

protected:
    void BuildForm(QGridLayout* grid) override;
    void OnPageCommand(int controlId, int code) override;

private:
    void Apply();
    int m_enable = 0;
    double m_weight = 0;
    std::array<int, 5> m_levels{};  // 42011-42015
    QCheckBox* m_enableBox = nullptr;
    QLineEdit* m_weightEdit = nullptr;
    std::array<QLineEdit*, 5> m_levelEdits{};
};

class CQueueSizeDlg final : public QDialog {
    Q_OBJECT
public:
    CQueueSizeDlg(int queueIndex, node::CQueueManager* manager, QWidget* parent);
    QLineEdit* SizeEdit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    void OnOk();

private:
    node::CQueue* m_queue;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_shown = false;
    bool m_changed = false;
};

class CProtectionGroupPage final : public CLaidOutPage {
    Q_OBJECT
public:
    explicit CProtectionGroupPage(node::CManagedObject* group);
    void ReadValues() override;
    void ShowValues() override;

protected:
    void BuildControls() override;
    void OnCommand(int controlId, int code) override;

private:
    struct Group {
        std::uint32_t attribute;
        std::array<int, 3> ids;
    };
    std::array<int, 9> m_values{};  // 32001-32009
};

}  // namespace k71q::pages
