/*
 * Builds the connection, options, about and start-up wait dialogs, giving controls the numeric ids
 * by which ControlId and FindControl reach them. The connection and options dialogs fill their
 * widgets from their members at the start of exec; accept checks the input and only then writes
 * the members and the stored settings, so a refusal leaves both as they were and the dialog open.
 * The wait dialog runs on a timer: each tick raises a counter shared by the whole process, closes
 * the dialog once the first load is done and enough ticks have passed, or else moves a row of
 * dots.
 */
#include "shell/Dialogs.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimerEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <atomic>
#include <charconv>

#include "pages/TemplateLayout.h"
#include "platform/registry/Registry.h"
#include "shell/Icons.h"
#include "shell/NodeLoader.h"
#include "shell/QtAdapters.h"
#include "shell/StartupTrace.h"

namespace k71q::shell {
namespace {

// Stores the id as a dynamic property and hands the widget back with its own type, so creation and
// tagging fit in one expression.
template <class W>
W* Tag(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    Tag(box->button(QDialogButtonBox::Ok), 1)->setText("OK");
    Tag(box->button(QDialogButtonBox::Cancel), 2)->setText("Cancel");
    // Connected through the base class's member pointers, yet the call is virtual, so a dialog
    // that overrides accept() gets its own checks run by the OK button.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// An integer field read back as the class library does: a whole number or a refusal.
bool ReadInt(QLineEdit* edit, int& out) {
    // "12" and "-3" pass; "12.5", "+5", an empty field and a number too large for int are refused.
    // For "12.5" the leading 12 has already been written to out, so a caller must not use out
    // after false.
    std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

constexpr const char* kEnterInteger = "Please enter an integer.";

}  // namespace

// Gives -1 for a null widget and for one that was never tagged.
int ControlId(const QWidget* widget) {
    QVariant v = widget ? widget->property("controlId") : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

// Searches children at every depth but not the parent itself, and returns the first match, so an
// id should be unique within a dialog. The parent must not be null.
QWidget* FindControl(QWidget* parent, int id) {
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (ControlId(w) == id) return w;
    return nullptr;
}

// ---- Connection Dialog ----

CConnectionDlg::CConnectionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Connection Dialog");
    setProperty("controlId", 2016);
    auto* group = new QGroupBox("Connect using....", this);
    m_serial = Tag(new QRadioButton("Serial cable", group), 1217);
    m_ethernet = Tag(new QRadioButton("Ethernet", group), 1218);
    m_combo = Tag(new QComboBox(group), 1051);
    m_combo->setEditable(true);
    // Matches the state before any choice; picking Ethernet enables the address and picking Serial
    // disables it.
    m_combo->setEnabled(false);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_serial);
    groupLayout->addWidget(m_ethernet);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("IP Address:", group));
    row->addWidget(m_combo, 1);
    groupLayout->addLayout(row);
    m_doNotShowBox = Tag(new QCheckBox("Do not show this window again.", this), 1099);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_doNotShowBox);
    layout->addWidget(OkCancel(this));
    pages::SetTemplateMinimum(this, 0, 0);

    // One click makes both radio buttons send toggled, one on and one off. Each handler ignores
    // the off signal, so only the newly chosen button sets the state.
    connect(m_ethernet, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        m_combo->setEnabled(true);
        m_useEthernet = true;
    });
    connect(m_serial, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        m_combo->setEnabled(false);
        m_useEthernet = false;
    });
}

// The widgets are filled here and not in the constructor, so they show what the members hold when
// the dialog is run.
int CConnectionDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CConnectionDlg::OnInitDialog() {
    m_combo->setEditText(Q(m_address));
    m_doNotShowBox->setChecked(m_doNotShow);
    if (m_useEthernet) {
        m_ethernet->setChecked(true);
        // Set directly because a button that is already checked sends no toggled signal, and the
        // handler would not run.
        m_combo->setEnabled(true);
    } else {
        m_serial->setChecked(true);
    }
    int numIP = ReadNumIP();
    m_addresses = LoadAddressList(numIP);
    m_combo->clear();
    // Empty slots are left out of the drop-down but stay in m_addresses, so a position in one is
    // not a position in the other.
    for (const auto& a : m_addresses)
        if (!a.empty()) m_combo->addItem(Q(a));
    // clear() empties the edit field and the first item added becomes the current text, so the
    // address set above has to be put back.
    m_combo->setEditText(Q(m_address));
}

void CConnectionDlg::accept() {
    std::string entered = m_combo->currentText().toStdString();
    if (entered.size() > static_cast<std::size_t>(kMaxAddressChars)) {
        MessageBoxes::Show("Please enter no more than 15 characters.", Buttons::Ok, this);
        return;
    }
    m_address = entered;
    m_doNotShow = m_doNotShowBox->isChecked();
    m_useEthernet = m_ethernet->isChecked();
    // Decided by the text alone, so an address left in the field is remembered even when Serial is
    // chosen. An empty address, or a list with no slots, stores nothing.
    if (!m_addresses.empty() && !entered.empty()) {
        RememberAddress(m_addresses, entered);
        StoreAddressList(m_addresses);
    }
    QDialog::accept();
}

// ---- Options dialog ----

COptionsDlg::COptionsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Options");
    setProperty("controlId", 142);
    auto* intervals = new QGroupBox("Intervals", this);
    auto* form = new QFormLayout(intervals);
    m_timeout = Tag(new QLineEdit(intervals), 1051);
    m_polling = Tag(new QLineEdit(intervals), 1052);
    m_retry = Tag(new QLineEdit(intervals), 1338);
    form->addRow("Timeout interval (seconds):", m_timeout);
    form->addRow("Polling interval (seconds):", m_polling);
    form->addRow("Retry Count (on timeout):", m_retry);

    auto* display = new QGroupBox("Dialog display", this);
    auto* displayLayout = new QVBoxLayout(display);
    // Ties a check box to the option field it edits. OnInitDialog and accept both walk these
    // pairs, so a new yes/no option needs only one more call here.
    auto check = [this](QWidget* parentBox, QVBoxLayout* into, const char* text, int id, int OptionsValues::*field) {
        auto* box = Tag(new QCheckBox(text, parentBox), id);
        into->addWidget(box);
        m_checks.emplace_back(box, field);
    };
    check(display, displayLayout, "Display serial vs ethernet connection dialog at startup.", 1099,
          &OptionsValues::showInitDialog);
    check(display, displayLayout, "Display \"long operation\" warning message.", 1100, &OptionsValues::showWarning);
    check(display, displayLayout, "Display save option on exit if settings have changed.", 1101,
          &OptionsValues::showSaveOption);
    check(display, displayLayout, "Display save warning message.", 1104, &OptionsValues::showSaveWarning);
    auto* numRow = new QHBoxLayout;
    m_numIP = Tag(new QSpinBox(display), 1307);
    m_numIP->setRange(kMinNumIP, kMaxNumIP);
    numRow->addWidget(m_numIP);
    numRow->addWidget(new QLabel("Number of IP Addresses to save for start dialog.", display), 1);
    displayLayout->addLayout(numRow);

    auto* colours = new QGroupBox("Line Card Port Color ", this);
    auto* colourLayout = new QVBoxLayout(colours);
    check(colours, colourLayout, "Show LOS as yellow instead of red.", 1102, &OptionsValues::losYellow);
    check(colours, colourLayout, "Show LPR as yellow instead of red.", 1103, &OptionsValues::lprYellow);
    check(colours, colourLayout, "If Managed Interface is set to no, show all errors as yellow instead of red.", 1105,
          &OptionsValues::miYellow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intervals);
    layout->addWidget(display);
    layout->addWidget(colours);
    layout->addWidget(OkCancel(this));
    pages::SetTemplateMinimum(this, 0, 0);
}

int COptionsDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void COptionsDlg::OnInitDialog() {
    m_timeout->setText(QString::number(m_values.timeout));
    m_polling->setText(QString::number(m_values.pollingInterval));
    m_retry->setText(QString::number(m_values.retryCount));
    // Any nonzero value shows as ticked, and accept writes back 1, so a stored 5 would become 1.
    for (auto& [box, field] : m_checks) box->setChecked(m_values.*field != 0);
    m_numIPAtOpen = ReadNumIP();
    m_values.numIP = m_numIPAtOpen;
    // The spin box clamps into 1..50; the value found is kept for the shrink rule.
    m_numIP->setValue(m_numIPAtOpen);
}

// All input goes into a copy, and m_values is replaced only after the last check, so a refused
// entry leaves the earlier values whole.
void COptionsDlg::accept() {
    OptionsValues v = m_values;
    // The fields are checked in this order and the first bad one gets the focus, so one message
    // appears at a time.
    for (QLineEdit* edit : {m_timeout, m_polling, m_retry}) {
        int value = 0;
        if (!ReadInt(edit, value)) {
            MessageBoxes::Show(kEnterInteger, Buttons::Ok, this);
            edit->setFocus();
            return;
        }
        if (edit == m_timeout) v.timeout = value;
        if (edit == m_polling) v.pollingInterval = value;
        if (edit == m_retry) v.retryCount = value;
    }
    v.numIP = m_numIP->value();
    if (v.numIP < kMinNumIP || v.numIP > kMaxNumIP) {
        MessageBoxes::Show("Please enter an integer between 1 and 50.", Buttons::Ok, this);
        return;
    }
    for (auto& [box, field] : m_checks) v.*field = box->isChecked() ? 1 : 0;
    // CheckOptions judges the complete set after every field has been read; a message from it
    // means refusal.
    if (auto message = CheckOptions(v)) {
        MessageBoxes::Show(*message, Buttons::Ok, this);
        return;
    }
    // Only the address count is written to the registry here; the other options go no further than
    // m_values.
    registry::WriteProfileInt(kOptions, "NumIP", v.numIP);
    // Compares with the count found at opening, not with what the spin box showed. If 60 was
    // found, the box shows 50, and accepting it unchanged still deletes the surplus between 50 and
    // 60.
    if (v.numIP < m_numIPAtOpen) DeleteSurplusAddresses(v.numIP, m_numIPAtOpen);
    m_values = v;
    QDialog::accept();
}

// ---- About box ----

namespace {
// The product icon at the left of a dialog's texts, as the templates place it.
QHBoxLayout* WithProductIcon(QWidget* dialog, QVBoxLayout* texts) {
    auto* icon = new QLabel(dialog);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    return row;
}
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About application");
    setProperty("controlId", 100);
    setWindowIcon(AppIcon());
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel("K71q Pelm Terminal", this));
    texts->addWidget(new QLabel("Version 5.01 (Build 5-016)", this));
    texts->addWidget(new QLabel("Copyright (C) Brevanta. All rights reserved.", this));
    texts->addWidget(new QLabel("This program is protected by copyright law and international treaties.", this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(WithProductIcon(this, texts));
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    Tag(ok->button(QDialogButtonBox::Ok), 1)->setText("OK");
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(ok);
    pages::SetTemplateMinimum(this, 0, 0);
}

// ---- Start-up wait dialog ----

namespace {
// Lives outside the dialog, so Ticks() still answers after the dialog has closed, and being atomic
// it can be read from another thread.
std::atomic<int> g_ticks{0};
int g_direction = 1;  // GUI thread only

// Draws eight frames of eight dots; frame i has dot i in blue and the rest grey. Dots are 12
// pixels apart, so dot 7 starts at 7 * 12 + 2 = 86 and ends within the 96 pixel width.
std::vector<QPixmap> MakePictures() {
    std::vector<QPixmap> out;
    for (int i = 0; i < 8; ++i) {
        QPixmap pixmap(96, 24);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < 8; ++k) {
            painter.setBrush(k == i ? QColor(0, 0, 255) : QColor(192, 192, 192));
            painter.drawEllipse(k * 12 + 2, 8, 8, 8);
        }
        out.push_back(pixmap);
    }
    return out;
}
}  // namespace

CStartupWaitDlg::CStartupWaitDlg(std::shared_ptr<StartupReport> report, int tickMs)
    : QDialog(nullptr), m_report(std::move(report)) {
    setWindowTitle("K71q Pelm Terminal");
    setProperty("controlId", 140);
    setWindowIcon(AppIcon());
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel("K71q Pelm Terminal", this));
    texts->addWidget(new QLabel("Version 5.01", this));
    texts->addWidget(new QLabel("Copyright (C) Brevanta. All rights reserved.", this));
    texts->addWidget(new QLabel("Unauthorized use or copying is prohibited.", this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(WithProductIcon(this, texts));
    m_picture = Tag(new QLabel(this), 1088);
    layout->addWidget(m_picture);
    m_pictures = MakePictures();
    m_picture->setPixmap(m_pictures[0]);
    // Its texts whole at any font: the layout's size is the window's minimum.
    pages::SetTemplateMinimum(this, 0, 0);
    // The timer id is kept because timerEvent tells its own ticks by it and the destructor stops
    // it.
    m_timer = startTimer(tickMs);
}

CStartupWaitDlg::~CStartupWaitDlg() {
    // The id is already 0 when the dialog closed itself from timerEvent.
    if (m_timer) killTimer(m_timer);
}

int CStartupWaitDlg::Ticks() { return g_ticks.load(); }
void CStartupWaitDlg::ResetTicks() {
    g_ticks = 0;
    // The direction is shared like the counter, so it is reset with it; the picture index belongs
    // to each dialog.
    g_direction = 1;
}

void CStartupWaitDlg::timerEvent(QTimerEvent* event) {
    // Timers of the base class arrive here too and are passed on without counting as ticks.
    if (event->timerId() != m_timer) {
        QDialog::timerEvent(event);
        return;
    }
    // The done flag is polled, so a load that ended before the dialog existed
    // still releases it.
    if (++g_ticks == 101) StartupStamp("wait-floor");
    // Closes on tick 101 at the earliest, even if the load ended sooner: with 50 ms ticks that is
    // about five seconds. Without a report this never closes the dialog.
    if (g_ticks > 100 && m_report && m_report->FirstLoadDone()) {
        // Stopped before done(), so no further tick can arrive for a finished dialog, and zeroed
        // so the destructor does not stop it twice.
        killTimer(m_timer);
        m_timer = 0;
        done(QDialog::Accepted);
        return;
    }
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The picture's pace is kept apart from the tick rate: however short the ticks, frames change
    // at least 100 ms apart.
    if (now - m_lastChange < 100) return;
    m_lastChange = now;
    m_picture->setPixmap(m_pictures[static_cast<std::size_t>(m_index)]);
    // The blue dot runs to one end and back: after frame 7 comes 6, after frame 0 comes 1, so
    // neither end is shown twice in a row. Even a direction left at -1 with the index at 0 only
    // turns round, so the index stays within 0 to 7.
    if (g_direction > 0) {
        if (m_index == 7) {
            g_direction = -1;
            m_index = 6;
        } else {
            ++m_index;
        }
    } else {
        if (m_index == 0) {
            g_direction = 1;
            m_index = 1;
        } else {
            --m_index;
        }
    }
}

}  // namespace k71q::shell
