/*
 * Puts a Yes/No question in front of a long operation and turns the reply into a go-ahead for the
 * caller. AskLongOperation() decides from the caller's setting and a process-wide flag whether to
 * build the dialog at all. The button handlers leave their result in the dialog's public members,
 * which are read once exec() returns.
 */
#include "shell/WarningDlg.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pages/TemplateLayout.h"
#include "platform/registry/Registry.h"
#include "resources/TerminalStrings.h"
#include "shell/Settings.h"

namespace k71q::shell {
namespace {

// Set until the long-operation warning has been shown once in this run.
bool m_longOperationNotShown = true;

template <class W>
W* Tag(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

}  // namespace

CWarningDlg::CWarningDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Warning");
    setProperty("controlId", kTemplateId);
    m_label = Tag(new QLabel, kText);
    m_label->setWordWrap(true);
    m_check = Tag(new QCheckBox("Do not display this warning again"), kDoNotShow);
    auto* yes = Tag(new QPushButton("&Yes"), kYes);
    auto* no = Tag(new QPushButton("&No"), kNo);
    yes->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_label);
    box->addWidget(m_check);
    box->addLayout(buttons);
    // The tick is copied only here, so ticking the box and then choosing No changes no setting.
    connect(yes, &QPushButton::clicked, this, [this] {
        m_doNotShow = m_check->isChecked();
        m_answer = 1;
        accept();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        m_answer = 0;
        reject();
    });
    // Escape and the close box end it as No: reject() reads nothing back.
}

// The text is loaded at show time because callers assign m_text after construction. The label's
// width follows the font: at an average of 6 pixels a character, 45 characters give 270 pixels.
void CWarningDlg::showEvent(QShowEvent* event) {
    m_label->setText(QString::fromStdString(m_text));
    m_check->setChecked(m_doNotShow);
    m_label->setMinimumWidth(m_label->fontMetrics().averageCharWidth() * 45);
    pages::SetTemplateMinimum(this, 186, 70);
    QDialog::showEvent(event);
}

bool AskLongOperation(int& showWarning, QWidget* parent) {
    // Skipping the question counts as consent, so even after a No the next call in this run
    // returns true.
    if (showWarning == 0 || !m_longOperationNotShown) return true;
    // Cleared before exec() starts its nested event loop, so a call arriving meanwhile opens no
    // second dialog.
    m_longOperationNotShown = false;
    CWarningDlg dialog(parent);
    dialog.m_text = std::string(res::TerminalString(res::IDS_LONG_OPERATION));
    dialog.exec();
    if (dialog.m_answer == 1 && dialog.m_doNotShow) {
        showWarning = 0;
        registry::WriteProfileInt(kOptions, "ShowWarning", 0);
    }
    return dialog.m_answer == 1;
}

void ResetLongOperationWarning() { m_longOperationNotShown = true; }

}  // namespace k71q::shell
