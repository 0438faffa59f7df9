#pragma once
// The start-up dialogs, the Options dialog and the About box. Each control
// carries its template id in the property "controlId".
#include <QtWidgets/QDialog>

#include <memory>
#include <string>
#include <vector>

#include "shell/Settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace k71q::shell {

class StartupReport;

// The template id of a control, -1 when it has none.
int ControlId(const QWidget* widget);
// The control with that id below parent, or null.
QWidget* FindControl(QWidget* parent, int id);

class CConnectionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnectionDlg(QWidget* parent = nullptr);

    // Presets, read back after OK.
    std::string m_address;
    bool m_doNotShow = false;
    bool m_useEthernet = false;

    int exec() override;
    void accept() override;

private:
    void OnInitDialog();

    QRadioButton* m_serial;
    QRadioButton* m_ethernet;
    QComboBox* m_combo;
    QCheckBox* m_doNotShowBox;
    std::vector<std::string> m_addresses;
};

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionsDlg(QWidget* parent = nullptr);

    // Copied in by the Options command before exec.
    OptionsValues m_values;

    int exec() override;
    void accept() override;

private:
    void OnInitDialog();

    QLineEdit* m_timeout;
    QLineEdit* m_polling;
    QLineEdit* m_retry;
    QSpinBox* m_numIP;
    int m_numIPAtOpen = 5;
    std::vector<std::pair<QCheckBox*, int OptionsValues::*>> m_checks;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// Shown while the request thread loads the node; ends once the first load is
// done and more than 100 timer ticks have passed.
class CStartupWaitDlg : public QDialog {
    Q_OBJECT
public:
    CStartupWaitDlg(std::shared_ptr<StartupReport> report, int tickMs = 5);
    ~CStartupWaitDlg() override;

    static int Ticks();
    static void ResetTicks();
    int PictureIndex() const { return m_index; }

    // Only the end of the first load closes it.
    void reject() override {}

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::shared_ptr<StartupReport> m_report;
    std::vector<QPixmap> m_pictures;
    QLabel* m_picture;
    int m_timer = 0;
    int m_index = 0;
    qint64 m_lastChange = 0;
};

}  // namespace k71q::shell
