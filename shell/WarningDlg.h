#pragma once
// "Warning" (DIALOG 2024): asks before an operation that may take several
// minutes and lets the user switch the question off.
#include <QtWidgets/QDialog>

#include <string>

class QCheckBox;
class QLabel;

namespace k71q::shell {

class CWarningDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 2024, kText = 1116, kDoNotShow = 1099, kYes = 6, kNo = 7;

    explicit CWarningDlg(QWidget* parent = nullptr);

    // Set before exec().
    std::string m_text = "This operation may take several minutes, would you like to continue?";
    // Read back only by Yes.
    bool m_doNotShow = false;
    // 1 Yes, 0 No (also Escape and the close box).
    int m_answer = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QCheckBox* m_check = nullptr;
};

// Asks the long-operation question before Show Connections: at most once
// per run and only while "ShowWarning" is on. Ticking the box and answering
// Yes turns the setting off (and writes it). True when the command may go on.
bool AskLongOperation(int& showWarning, QWidget* parent);
// The once-per-run flag, for tests that start a new run in one process.
void ResetLongOperationWarning();

}  // namespace k71q::shell
