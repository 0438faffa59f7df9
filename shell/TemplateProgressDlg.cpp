#include "shell/TemplateProgressDlg.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "platform/winmsg/Commands.h"

namespace k71q::shell {
namespace {

template <class W>
W* Control(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

}  // namespace

CTemplateProgressDlg::CTemplateProgressDlg(node::ObjectRef object, bool create, std::string path, QWidget* parent)
    : QDialog(parent),
      m_object(std::move(object)),
      m_create(create),
      m_path(std::move(path)),
      m_progress(std::make_shared<node::CTemplateProgress>()),
      m_binding(std::make_unique<WindowBinding>(this)) {
    setProperty("controlId", kTemplateId);
    setObjectName("CTemplateProgressDlg");
    setWindowTitle("TEMPLATE");
    setModal(true);
    // A caption but no close box: only OK or a failed run end the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_textLabel = Control(new QLabel(this), kText);  // starts empty: "In progress...." is replaced at once
    m_textLabel->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    auto* top = Control(new QLabel("Top", this), kTop);
    top->hide();  // an anchor of the template, never written
    m_bar = Control(new QProgressBar(this), kBar);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setProperty("step", 10);  // the bar's step until a run sets one
    m_bar->setTextVisible(false);
    m_okButton = Control(new QPushButton("OK", this), kOk);
    m_cancelButton = Control(new QPushButton("Cancel", this), kCancel);
    for (auto [id, caption] : {std::pair{kProgress, "Progress"}, std::pair{kUpdate, "Update"}, std::pair{kSuccess, "Success"}}) {
        auto* hidden = Control(new QPushButton(caption, this), id);
        hidden->hide();
    }
    m_okButton->setEnabled(false);
    m_cancelButton->setEnabled(true);
    m_okButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textLabel);
    layout->addWidget(top);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(m_okButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_progress->Cancel(); });
    m_progress->BindDialog(Handle());
    resize(sizeHint());
}

CTemplateProgressDlg::~CTemplateProgressDlg() {
    // The run keeps its channel; its later posts go nowhere.
    if (node::GetTemplateProgress() == m_progress) node::SetTemplateProgress(nullptr);
}

void CTemplateProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_started) Start();
}

// The request is set only now, with this dialog's channel, so that no poll
// can run the template before there is a dialog to report to.
void CTemplateProgressDlg::Start() {
    m_started = true;
    if (!m_object) return;
    node::SetTemplateProgress(m_progress);
    if (m_create) m_object->RequestCreateTemplate(m_path);
    else m_object->RequestRestoreTemplate(m_path);
    m_object->QueueRefresh();
}

void CTemplateProgressDlg::reject() { m_progress->Cancel(); }

void CTemplateProgressDlg::ApplyTexts() {
    std::string caption, text;
    if (!m_progress->TakeTexts(caption, text)) return;
    setWindowTitle(QString::fromStdString(caption));
    m_textLabel->setText(QString::fromStdString(text));
    // A longer text widens the dialog rather than being cut.
    layout()->activate();
    resize(size().expandedTo(sizeHint()));
}

bool CTemplateProgressDlg::event(QEvent* e) {
    if (e->type() != WinMsgEvent::EventType()) return QDialog::event(e);
    const auto& m = static_cast<WinMsgEvent*>(e)->Message();
    if (m.message != winmsg::WM_COMMAND) return true;
    switch (static_cast<int>(m.wParam & 0xFFFF)) {
        case kProgress:
            m_bar->setValue(std::min(m_bar->maximum(), m_bar->value() + m_bar->property("step").toInt()));
            break;
        case kBar:
            if (auto range = m_progress->TakeRange()) {
                // The bar's range is 16-bit, as the template's control keeps it.
                const int low = std::clamp(range->low, 0, 0xFFFF);
                const int high = std::clamp(range->high, low, 0xFFFF);
                m_bar->setRange(low, high);
                m_bar->setProperty("step", range->step);
                if (m_bar->value() < low) m_bar->setValue(low);
            }
            break;
        case kUpdate:
            ApplyTexts();
            break;
        case kSuccess:
            ApplyTexts();
            m_okButton->setEnabled(true);
            m_cancelButton->setEnabled(false);
            m_okButton->setDefault(true);
            break;
        case kOk:
            done(QDialog::Accepted);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace k71q::shell
