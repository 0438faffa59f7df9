#pragma once
// The modal dialog in front of a template run: it starts the run as it
// opens, shows the caption, text and bar that the run reports through its
// progress channel, asks for cancellation and offers OK once the run succeeded.
#include <QtWidgets/QDialog>

#include <memory>
#include <string>

#include "node/ManagedObject.h"
#include "node/TemplateProgress.h"
#include "shell/QtAdapters.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace k71q::shell {

class CTemplateProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 2054;
    static constexpr int kText = 1182, kTop = 1324, kBar = 1245, kOk = 1, kCancel = 2;
    static constexpr int kProgress = 1054, kUpdate = 1055, kSuccess = 1056;

    // create: write a template of the object to path, else restore it from path.
    CTemplateProgressDlg(node::ObjectRef object, bool create, std::string path, QWidget* parent = nullptr);
    ~CTemplateProgressDlg() override;

    std::shared_ptr<node::CTemplateProgress> Progress() const { return m_progress; }
    winmsg::WindowHandle Handle() const { return m_binding ? m_binding->Handle() : winmsg::kNoWindow; }
    QLabel* TextLabel() const { return m_textLabel; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }

    // Escape asks the run to stop; the dialog stays until the run ends.
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Start();
    void ApplyTexts();

    node::ObjectRef m_object;
    bool m_create;
    std::string m_path;
    bool m_started = false;
    std::shared_ptr<node::CTemplateProgress> m_progress;
    std::unique_ptr<WindowBinding> m_binding;
    QLabel* m_textLabel = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

}  // namespace k71q::shell
