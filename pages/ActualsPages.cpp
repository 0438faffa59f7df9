/*
 * Shows the measured values of a port as two name and value lists side by side, one page for line
 * cards and one for CAP. Constant row tables tie each label to an attribute number, a format and a
 * counter flag. ReadValues copies the attributes into m_values, and ShowValues rebuilds the lists
 * from there through FormatActual. The base class builds and measures the form, so a derived
 * constructor has to pass its labels to SetRowLabels before it calls SizeFromLayout. While a page
 * is active it is counted as attached to its object, and the derived destructors end that.
 */
#include "pages/ActualsPages.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>

#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/Port.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"

namespace k71q::pages {
namespace {

using F = ActualFormat;

constexpr QSize kTemplateSize{420, 240};

// "Bad Prov. Status" texts 1-39 and "Operation Mode" texts 0-5; any other
// code has no text.
constexpr std::array<const char*, 39> kBadProvStatus{
    "none",
    "Prov. Fail",
    "Real-Time Fail",
    "PM Thresh. Fail",
    "Admin. State Fail",
    "Managed I/F Fail",
    "Test Duration Fail",
    "Test Mode Fail",
    "Test Command Fail",
    "ATUC Min/Max Rate Not Same",
    "ATUC Max Rate Too Large",
    "ATUC Min Rate Too Large",
    "ATUC Max Rate Too Small",
    "ATUC Rate Mode Fail",
    "ATUC Tx Power Reduction Fail",
    "ATUC Noise Margin Fail",
    "ATUR Min/Max Rate Not Same",
    "ATUR Max Rate Too Large",
    "ATUR Min Rate Too Large",
    "ATUR Max Rate Too Small",
    "ATUR Rate Mode Fail",
    "ATUR Tx Power Reduction Fail",
    "ATUR Noise Margin Fail",
    "ATUR Interleave Too Large",
    "ATUR Interleave Too Small",
    "Interworking Function Fail",
    "ATUC Line Type Fail",
    "ATUC Tx Clock Src Fail",
    "ATUC Port Lock Fail",
    "ATUC Port Locked and Line Type Fail",
    "Internal Software Error",
    "Unknown Transceiver Error",
    "Incompatible CPE",
    "ATUR EOC Not Supported",
    "ATUR EOC Supported",
    "ATUR Over 1152Kbps Not Supported",
    "ATUC Over 1152Kbps Not Supported",
    "ATUC and ATUR Over 1152Kbps Not Supported",
    "ATUR EOC and ATUC Over 1152Kbps Not Supported",
};
// The code is the index itself here, starting at 0, whereas the status texts above start at code 1
// and need one subtracted.
constexpr std::array<const char*, 6> kOperationMode{"unknown", "Auto", "ANSI", "G.lite", "G.DMT", "G.ISDN"};

// --- ATUC rows --------------------------------------------------------------
constexpr ActualRow kTransmission{"TRANSMISSION STATUS", 0, F::Heading, false};
// Attribute 0 marks a heading or blank row: ReadValues asks the node object for nothing and
// ShowValues leaves the value cell empty.
constexpr ActualRow kDataPath{"DATA PATH DATA", 0, F::Heading, false};
constexpr ActualRow kErrorData{"ERROR DATA", 0, F::Heading, false};
constexpr ActualRow kTimeData{"TIME DATA", 0, F::Heading, false};
constexpr ActualRow kBlank{"  ", 0, F::Blank, false};
constexpr ActualRow kSnr{"Signal/Noise Ratio", 15008, F::Hundredths, false};
constexpr ActualRow kNoiseMargin{"Noise Margin", 15001, F::Hundredths, false};
constexpr ActualRow kLoopAttenuation{"Loop Attenuation", 15002, F::Hundredths, false};
constexpr ActualRow kTransmitPower{"Transmit Power", 15003, F::Hundredths, false};
// A whole number with its sign, unlike the neighbouring rows, which are kept in hundredths.
constexpr ActualRow kPsd{"PSD", 15012, F::Signed, false};
constexpr ActualRow kReceiverGain{"Receiver Gain", 15007, F::Hundredths, false};
constexpr ActualRow kStartupAsq{"Startup ASQ", 15006, F::Hundredths, false};
constexpr ActualRow kTransmitRate{"Transmit Rate", 15301, F::Thousands, false};
constexpr ActualRow kPreviousRate{"Previous Transmit Rate", 15312, F::Thousands, false};
constexpr ActualRow kBestRate{"Best Transmit Rate", 15313, F::Thousands, false};
constexpr ActualRow kPayloadRate{"Payload Transmit Rate", 15314, F::Thousands, false};
constexpr ActualRow kMaxRate{"Max Achievable Rate", 15305, F::Thousands, false};
constexpr ActualRow kBestMaxRate{"Best Max Achievable Rate", 15315, F::Thousands, false};
constexpr ActualRow kReceivedBlocks{"Received Blocks", 15302, F::Count, true};
constexpr ActualRow kTransmittedBlocks{"Transmitted Blocks", 15303, F::Count, true};
constexpr ActualRow kCellsReceived{"Cells Received", 15602, F::Count, true};
constexpr ActualRow kCellsTransmitted{"Cells Transmitted", 15603, F::Count, true};
constexpr ActualRow kHecErrors{"HEC Errors", 15601, F::Count, true};
// From here to Errored PDUs the rows use the same attributes as the block, cell and HEC rows
// above, under the names that the IDSL list shows. The list for a card type uses one set or the
// other, so an attribute is not shown twice.
constexpr ActualRow kReceivedPdus{"Received PDUs", 15302, F::Count, true};
constexpr ActualRow kTransmittedPdus{"Transmitted PDUs", 15303, F::Count, true};
constexpr ActualRow kReceivedBytes{"Received Bytes", 15602, F::Count, true};
constexpr ActualRow kTransmittedBytes{"Transmitted Bytes", 15603, F::Count, true};
constexpr ActualRow kErroredPdus{"Errored PDUs", 15601, F::Count, true};
constexpr ActualRow kRepeaterCount{"Repeater Count", 17305, F::Count, false};
constexpr ActualRow kBertPdus{"% Successful BERT PDUs", 15304, F::Count, false};
// Shares 15304 with the BERT percentage, just as Codeword Size below shares 15009 with Bert
// Result. What such a number means depends on the card type, so a row belongs only in the lists of
// cards that use it in that sense.
constexpr ActualRow kBaudRate{"Baud Rate", 15304, F::Count, false};
constexpr ActualRow kBertResult{"Bert Result", 15009, F::BertResult, false};
constexpr ActualRow kCodewordSize{"Codeword Size", 15009, F::Count, false};
constexpr ActualRow kInterleaveDepth{"Interleave Depth", 15306, F::Count, false};
constexpr ActualRow kParityBytes{"Parity Bytes", 15307, F::Count, false};
constexpr ActualRow kVendorId{"Vendor ID", 15004, F::Hex, false};
constexpr ActualRow kVendorVersion{"Vendor Version", 15005, F::Hex, false};
constexpr ActualRow kOperationModeRow{"Operation Mode", 15316, F::OperationMode, false};
constexpr ActualRow kImuxProvisioned{"Provisioned Imux Ports", 15010, F::Count, false};
constexpr ActualRow kImuxActual{"Actual Imux Ports", 15011, F::Count, false};
constexpr ActualRow kLofFailures{"LOF Failures", 15604, F::Count, true};
constexpr ActualRow kLosFailures{"LOS Failures", 15605, F::Count, true};
constexpr ActualRow kLprFailures{"LPR Failures", 15606, F::Count, true};
constexpr ActualRow kLcdFailures{"LCD Failures", 15616, F::Count, true};
constexpr ActualRow kLofSeconds{"LOF Seconds", 15617, F::Count, true};
constexpr ActualRow kLosSeconds{"LOS Seconds", 15618, F::Count, true};
constexpr ActualRow kLprSeconds{"LPR Seconds", 15619, F::Count, true};
constexpr ActualRow kLcdSeconds{"LCD Seconds", 15620, F::Count, true};
constexpr ActualRow kCvL{"CV-L", 15625, F::Count, true};
constexpr ActualRow kEsL{"ES-L", 15626, F::Count, true};
constexpr ActualRow kSesL{"SES-L", 15627, F::Count, true};
constexpr ActualRow kUasL{"UAS-L", 15628, F::Count, true};
constexpr ActualRow kCvP{"CV-P", 15629, F::Count, true};
constexpr ActualRow kEsP{"ES-P", 15630, F::Count, true};
constexpr ActualRow kSesP{"SES-P", 15631, F::Count, true};
constexpr ActualRow kSasP{"SAS-P", 15632, F::Count, true};
constexpr ActualRow kUasP{"UAS-P", 15633, F::Count, true};
constexpr ActualRow kErroredSeconds{"Errored Seconds", 15607, F::Count, true};
constexpr ActualRow kCodingViolations{"Coding Violations", 15608, F::Count, true};
constexpr ActualRow kFeErroredSeconds{"FE Errored Seconds", 15621, F::Count, true};
constexpr ActualRow kFeCodingViolations{"FE Coding Violations", 15622, F::Count, true};
constexpr ActualRow kFeHecErrors{"FE HEC Errors", 15623, F::Count, true};
constexpr ActualRow kErrorRetrains{"Error Retrains", 15609, F::Count, true};
constexpr ActualRow kFeErrorRetrains{"FE Error Retrains", 15624, F::Count, true};
constexpr ActualRow kLofRetrains{"LOF Retrains", 15610, F::Count, true};
constexpr ActualRow kTrainingStarts{"Training Starts", 15615, F::Count, true};
constexpr ActualRow kCorrected{"Corrected Errors", 15308, F::Count, true};
constexpr ActualRow kUncorrected{"Uncorrected Errors", 15309, F::Count, true};
constexpr ActualRow kFeCorrected{"FE Corrected Errors", 15310, F::Count, true};
constexpr ActualRow kFeUncorrected{"FE Uncorrected Errors", 15311, F::Count, true};
constexpr ActualRow kBertErrors{"Cumulative BERT Errors", 15614, F::Count, true};
// Listed only while the status is not 0. Status 1 still gets a row, and its text is "none".
constexpr ActualRow kBadProv{"Bad Prov. Status", 15634, F::BadProvStatus, false};
constexpr ActualRow kElapsed15{"Elapsed Time (Curr. 15min)", 15611, F::Elapsed, false};
constexpr ActualRow kElapsed24{"Elapsed Time (Curr. 24hrs)", 15612, F::Elapsed, false};
constexpr ActualRow kElapsedPrevious{"Elapsed Time (Prev. Day)", 15613, F::Elapsed, false};

// --- ATUR rows --------------------------------------------------------------
constexpr ActualRow kRNoiseMargin{"Noise Margin", 17001, F::Hundredths, false};
constexpr ActualRow kRLoopAttenuation{"Loop Attenuation", 17002, F::Hundredths, false};
constexpr ActualRow kRTransmitPower{"Transmit Power", 17003, F::Hundredths, false};
constexpr ActualRow kRReceiverGain{"Receiver Gain", 17008, F::Hundredths, false};
constexpr ActualRow kRStartupAsq{"Startup ASQ", 17007, F::Hundredths, false};
constexpr ActualRow kRTransmitRate{"Transmit Rate", 17301, F::Thousands, false};
constexpr ActualRow kRPreviousRate{"Previous Transmit Rate", 17307, F::Thousands, false};
constexpr ActualRow kRBestRate{"Best Transmit Rate", 17308, F::Thousands, false};
constexpr ActualRow kRPayloadRate{"Payload Transmit Rate", 17309, F::Thousands, false};
constexpr ActualRow kRMaxRate{"Max Achievable Rate", 17304, F::Thousands, false};
constexpr ActualRow kRBestMaxRate{"Best Max Achievable Rate", 17310, F::Thousands, false};
constexpr ActualRow kRCodewordSize{"Codeword Size", 17010, F::Count, false};
constexpr ActualRow kRInterleaveDepth{"Interleave Depth", 17305, F::Count, false};
constexpr ActualRow kRVendorId{"Vendor ID", 17004, F::Hex, false};
constexpr ActualRow kRVendorVersion{"Vendor Version", 17005, F::Hex, false};
// The one row in text format. Its value does not pass through m_values: ReadValues keeps it in
// m_serial and ShowValues takes it from there.
constexpr ActualRow kRSerialNumber{"Serial Number", 17006, F::Text, false};
constexpr std::uint32_t kSerialNumber = 17006;

// --- CAP2 rows (values already scaled in ReadValues) ------------------------
constexpr std::array<ActualRow, 6> kCapDownstream{{
    {"Current Rate (kbits)", 18514, F::Count, false},
    {"Receiver Gain", 18520, F::Hundredths, false},
    {"Average Signal Quality", 18521, F::Hundredths, false},
    {"Transmit Power", 18522, F::Hundredths, false},
    {"Baud Rate", 18519, F::Count, false},
    {"Vendor ID", 18547, F::Hex, false},
}};
constexpr std::array<ActualRow, 5> kCapUpstream{{
    {"Current Rate (kbits)", 18503, F::Count, false},
    {"Receiver Gain", 18508, F::Hundredths, false},
    {"Average Signal Quality", 18509, F::Hundredths, false},
    {"Signal Quality", 18510, F::Hundredths, false},
    {"Transmit Power", 18511, F::Hundredths, false},
}};
// The two rows that ReadValues divides by 1000. Their format is a plain count, so the scaling must
// not be repeated when they are shown.
constexpr std::uint32_t kCapUpRate = 18503, kCapDownRate = 18514;

// Lower case without leading zeros: 255 gives 0xff. A 32-bit value has at most 8 hex digits, so
// the buffer is large enough and the error code can be ignored.
std::string Hex(std::uint32_t value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    (void)ec;
    return "0x" + std::string(buffer, end);
}

// to_chars ignores the locale, so the decimal sign is a point on every system. If the conversion
// fails the cell stays empty.
std::string Fixed2(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Row by row: g++ 12 at -O2 and above warns falsely of an overflow in a range insert here.
void Append(std::vector<ActualRow>& rows, std::initializer_list<ActualRow> more) {
    for (const ActualRow& row : more) rows.push_back(row);
}

}  // namespace

// Attributes arrive as signed 32-bit numbers. Counts, rates, hex and elapsed times are read as
// unsigned, so a counter above 2147483647 does not turn negative on screen: -1 as a count shows
// 4294967295.
std::string FormatActual(ActualFormat format, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    switch (format) {
        case F::Heading:
        case F::Blank:
        case F::Text: return {};
        case F::Count: return std::to_string(u);
        // Rounds to the nearest thousand, with an exact half going down: 1500 shows 1 and 1501
        // shows 2.
        case F::Thousands: return std::to_string(u / 1000 + (u % 1000 > 500 ? 1 : 0));
        // 1234 shows 12.34 and -50 shows -0.50. Going through float keeps about seven digits, so
        // very large values lose their last ones: 16777217 is shown as 167772.16.
        case F::Hundredths: return Fixed2(static_cast<double>(static_cast<float>(value)) * 0.01);
        case F::Hex: return Hex(u);
        case F::Signed: return std::to_string(value);
        case F::Elapsed: return CObjectPage::FormatElapsed(u);
        case F::BertResult:
            // 0 and all codes without a text of their own count as no test running, so this cell
            // is never empty.
            switch (value) {
                case 1: return "unable to comply";
                case 2: return "no response";
                case 3: return "test in progress";
                case 4: return "repeater not present";
                default: return "no test in progress";
            }
        case F::OperationMode:
            return value >= 0 && value < static_cast<std::int32_t>(kOperationMode.size())
                       ? kOperationMode[static_cast<std::size_t>(value)]
                       : "";
        case F::BadProvStatus:
            // Codes count from 1 and the array from 0: code 2 takes entry 1, "Prov. Fail". The
            // range check comes first, so 0, 40 and negative codes give an empty text.
            return value >= 1 && value <= static_cast<std::int32_t>(kBadProvStatus.size())
                       ? kBadProvStatus[static_cast<std::size_t>(value - 1)]
                       : "";
    }
    // Reached only by a format value outside the enumeration, since each case above returns.
    return {};
}

// --- CActualsPageBase -------------------------------------------------------

CActualsPageBase::CActualsPageBase(node::CManagedObject* object) : CObjectPage(2030, object) {
    SetCaptionId(3066);
}

CActualsPageBase::~CActualsPageBase() = default;

// Runs the same BuildControls as the real page, so the measured size follows the fonts and styles
// in use. The second function returns how much taller the form must be to show all rows; it needs
// the labels, which is why SetRowLabels has to come first.
void CActualsPageBase::SizeFromLayout() {
    // The tab sizes itself before the page is created: lay the form out once
    // to learn what it needs at this font, at least and with every row in view.
    const FormSize size = MeasureFormWithRows(
        this, [this] { BuildControls(); },
        [this] {
            // The lists stand side by side: the higher need counts.
            return std::max(ListHeightForRows(m_up, static_cast<int>(m_upLabels.size())) - m_up->height(),
                            ListHeightForRows(m_down, static_cast<int>(m_downLabels.size())) - m_down->height());
        },
        kTemplateSize);
    SetFormSize(size);
    // These pointers were set by the trial build. They are cleared so that nothing uses those
    // controls; BuildControls sets them again for the page itself.
    m_up = m_down = nullptr;
    m_upGroup = m_downGroup = nullptr;
    m_reset = nullptr;
}

// Runs once for measuring and again for the page, so it must depend on nothing but the labels and
// must not read values.
void CActualsPageBase::BuildControls() {
    auto* grid = new QGridLayout(this);
    m_upGroup = Control(actid::UpGroup, new QGroupBox("Upstream", this));
    m_downGroup = Control(actid::DownGroup, new QGroupBox("Downstream", this));
    m_up = Control(actid::UpList, new QTreeWidget(m_upGroup));
    m_down = Control(actid::DownList, new QTreeWidget(m_downGroup));
    for (auto [group, list] : {std::pair{m_upGroup, m_up}, std::pair{m_downGroup, m_down}}) {
        auto* box = new QVBoxLayout(group);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setColumnCount(2);
        list->setHeaderLabels({"Name", "Value"});
        // Both widths are set by SetColumns. A stretched last section would override the value
        // column.
        list->header()->setStretchLastSection(false);
        box->addWidget(list);
    }
    // Each list gets its minimum width from its longest label, so the size measured for the form
    // already leaves room for the names.
    FitNameColumn(m_up, m_upLabels);
    FitNameColumn(m_down, m_downLabels);
    m_reset = Control(actid::ResetCounters, new QPushButton("Locally Reset Counters", this));
    // The click goes out as a command with this control id; CLineActualsPage picks it up in
    // OnCommand.
    connect(m_reset, &QPushButton::clicked, this, [this] { Notify(actid::ResetCounters, notify::BnClicked); });
    grid->addWidget(m_upGroup, 0, 0);
    grid->addWidget(m_downGroup, 0, 1);
    grid->addWidget(m_reset, 1, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
}

// Keeps the pointers, not copies of the texts. That works because the labels are string literals
// from the constant row tables, which last as long as the program.
void CActualsPageBase::SetRowLabels(std::vector<const char*> up, std::vector<const char*> down) {
    m_upLabels = std::move(up);
    m_downLabels = std::move(down);
}

void CActualsPageBase::FitNameColumn(QTreeWidget* list, const std::vector<const char*>& labels) {
    int text = 0;
    const QFontMetrics metrics = list->fontMetrics();
    for (const char* label : labels) text = std::max(text, metrics.horizontalAdvance(QString::fromLatin1(label)));
    // No labels means a list without rows, as for cards that have no ATUR side. It gets no minimum
    // width, so it does not widen the form.
    if (text == 0) return;
    // An item's text sits inside the style's focus margins and a few pixels more.
    const int cell = text + 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    const int frame = 2 * list->frameWidth();
    // Name is two thirds of (width - 4); the vertical scroll bar takes its share of the viewport.
    const int scroll = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Turns the column rule round: if the name gets two thirds, the list needs one and a half
    // times the cell. Adding 1 before halving rounds up, so a cell of 101 asks for 152 and not
    // 151. Frame and scroll bar are added because the columns cannot use that space.
    list->setMinimumWidth((3 * cell + 1) / 2 + 4 + frame + scroll);
}

// The arguments are shares of the width in thirds. They need not add up to three: 2 and 2 on a
// width of 300 give two columns of 200, and the list scrolls sideways.
void CActualsPageBase::LayOutLists(int upNameThirds, int upValueThirds, int downNameThirds, int downValueThirds) {
    // The group boxes' own layouts run only on their first show: run them now,
    // so the columns follow the lists' real widths.
    layout()->activate();
    for (QGroupBox* group : {m_upGroup, m_downGroup})
        if (group->layout()) group->layout()->activate();
    SetColumns(m_up, upNameThirds, upValueThirds);
    SetColumns(m_down, downNameThirds, downValueThirds);
}

// Whole thirds are used, so a width of 301 gives columns of 200 and 100 and leaves one pixel free.
// The lower limit keeps a width below zero from giving negative columns. The lambda copies both
// shares, so it does not depend on this call's parameters.
void CActualsPageBase::SetColumns(QTreeWidget* list, int nameThirds, int valueThirds) {
    FitColumnsToCells(list, [nameThirds, valueThirds](int width) {
        const int third = std::max(0, width / 3);
        return std::vector<int>{nameThirds * third, valueThirds * third};
    });
}

// Inserts at the current row count, which is the end of the list. The order of the calls is
// therefore the order on screen.
void CActualsPageBase::AddRow(QTreeWidget* list, const QString& label, const QString& value) {
    InsertNameValueRow(list, label, value, list->topLevelItemCount());
}

void CActualsPageBase::SetActive(bool active) {
    CObjectPage::SetActive(active);
    // Counted once per activation, whatever the window calls twice.
    if (active == m_attached) return;
    // Changed before Attach runs, so the flag already matches the new state if the call leads back
    // here.
    m_attached = active;
    Attach(active);
}

// Meant for the destructors of derived pages: a page destroyed while active still gives its count
// back. The flag makes a second call, or a call on an inactive page, do nothing.
void CActualsPageBase::Detach() {
    if (!m_attached) return;
    m_attached = false;
    Attach(false);
}

// --- CLineActualsPage -------------------------------------------------------

CLineActualsPage::CLineActualsPage(node::CPortActuals* actuals, int cardType)
    : CActualsPageBase(actuals), m_actuals(actuals), m_cardType(cardType) {
    // The object may be null, and then both flags keep their initial values. They have to be set
    // before the labels are collected below, because AtucRows chooses its rows by them.
    if (node::CPort* port = actuals ? actuals->OwnerPort() : nullptr) {
        m_t1e1 = node::IsT1E1Port(*port);
        m_imux = node::IsImuxPort(*port);
    }
    // No value has been read yet, so AtucRows leaves the Bad Prov. Status row out. Its label is
    // added by hand to make the measured width and height cover the row when it appears later.
    std::vector<const char*> up{kBadProv.label}, down;
    for (const ActualRow& row : AtucRows()) up.push_back(row.label);
    for (const ActualRow& row : AturRows()) down.push_back(row.label);
    SetRowLabels(std::move(up), std::move(down));
    SizeFromLayout();
}

// Detach has to be called here and not in the base destructor: by then this part of the object is
// gone and the virtual Attach could no longer reach it.
CLineActualsPage::~CLineActualsPage() { Detach(); }

void CLineActualsPage::Attach(bool attach) {
    if (m_actuals) m_actuals->AttachCount(attach);
}

// These are types for which AturRows returns an empty list, so the group would be an empty frame.
bool CLineActualsPage::AturHidden() {
    return m_cardType == node::kCardSdsl || m_cardType == node::kCardIdsl || m_t1e1;
}

// Builds the list anew on each call, from the card type and the last status read. ReadValues and
// ShowValues both call it, and as long as m_values holds the same status they get the same rows. A
// card that matches no branch gets an empty list.
std::vector<ActualRow> CLineActualsPage::AtucRows() {
    using namespace node;
    const bool badProv = m_values[kBadProv.attribute] != 0;
    std::vector<ActualRow> rows;
    auto add = [&rows](std::initializer_list<ActualRow> more) { Append(rows, more); };
    // The common end of most lists. It is a function because the status row, when present, must
    // stand before the blank line and the times.
    auto tail = [&] {
        if (badProv) add({kBadProv});
        add({kBlank, kTimeData, kElapsed15, kElapsed24, kElapsedPrevious});
    };
    if (m_cardType == kCardSdsl) {
        add({kTransmission, kNoiseMargin, kLoopAttenuation, kTransmitPower, kTransmitRate, kPayloadRate,
             kReceivedBlocks, kTransmittedBlocks, kCellsReceived, kCellsTransmitted, kBlank, kDataPath, kVendorId,
             kBlank, kErrorData, kLofFailures, kLosFailures, kLofSeconds, kLosSeconds, kErroredSeconds,
             kCodingViolations, kFeErroredSeconds, kFeCodingViolations, kHecErrors, kLofRetrains});
        tail();
    } else if (m_cardType == kCardCap4) {
        add({kTransmission, kSnr, kNoiseMargin, kTransmitPower, kReceiverGain, kStartupAsq, kTransmitRate,
             kPreviousRate, kBestRate, kPayloadRate, kReceivedBlocks, kTransmittedBlocks, kCellsReceived,
             kCellsTransmitted, kBlank, kDataPath, kInterleaveDepth, kBaudRate, kVendorId, kVendorVersion, kBlank,
             kErrorData, kLofFailures, kLosFailures, kLprFailures, kLofSeconds, kLosSeconds, kLprSeconds,
             kErroredSeconds, kCodingViolations, kFeErroredSeconds, kFeCodingViolations, kHecErrors, kErrorRetrains,
             kFeErrorRetrains, kLofRetrains, kTrainingStarts, kBertErrors});
        tail();
    } else if (m_cardType == kCardDmt4 || m_cardType == kCardDmt4f) {
        // The two DMT cards share most rows. The 4f shows Transmit Power in place of PSD, leaves
        // out codeword size, interleave depth and parity bytes, and adds the operation mode.
        const bool f = m_cardType == kCardDmt4f;
        add({kTransmission, kNoiseMargin, kLoopAttenuation, f ? kTransmitPower : kPsd, kTransmitRate, kPreviousRate,
             kBestRate, kPayloadRate, kMaxRate, kBestMaxRate, kReceivedBlocks, kTransmittedBlocks, kCellsReceived,
             kCellsTransmitted, kBlank, kDataPath});
        if (!f) add({kCodewordSize, kInterleaveDepth, kParityBytes});
        add({kVendorId, kVendorVersion});
        if (f) add({kOperationModeRow});
        add({kBlank, kErrorData, kLofFailures, kLosFailures, kLprFailures, kLcdFailures, kLofSeconds, kLosSeconds,
             kLprSeconds, kLcdSeconds, kErroredSeconds, kCodingViolations, kFeErroredSeconds, kFeCodingViolations,
             kHecErrors, kFeHecErrors, kErrorRetrains, kFeErrorRetrains, kLofRetrains, kTrainingStarts, kCorrected,
             kUncorrected, kFeCorrected, kFeUncorrected});
        tail();
    } else if (m_cardType == kCardIdsl) {
        add({kTransmission, kReceivedPdus, kTransmittedPdus, kReceivedBytes, kTransmittedBytes, kErroredPdus,
             kRepeaterCount, kBertPdus, kBertResult, kBlank, kErrorData, kLofFailures, kLosFailures, kLofSeconds,
             kLosSeconds, kErroredSeconds, kCodingViolations, kFeErroredSeconds, kFeCodingViolations, kLofRetrains});
        // Written out instead of calling tail() because this list has two blank lines before the
        // times.
        if (badProv) add({kBadProv});
        add({kBlank, kBlank, kTimeData, kElapsed15, kElapsed24, kElapsedPrevious});
    } else if (m_t1e1) {
        add({kTransmission, kTransmitRate});
        // An Imux port shows cell counts, the number of Imux ports and HEC errors. A plain T1/E1
        // port shows LCD and the line and path counters instead.
        if (m_imux) add({kCellsReceived, kCellsTransmitted, kBlank, kDataPath, kImuxProvisioned, kImuxActual});
        add({kBlank, kErrorData, kLofFailures, kLosFailures});
        if (!m_imux) add({kLcdFailures});
        add({kLofSeconds, kLosSeconds});
        if (!m_imux) add({kLcdSeconds, kCvL, kEsL, kSesL, kUasL, kCvP, kEsP, kSesP, kSasP, kUasP});
        add({kErroredSeconds, kCodingViolations, kFeErroredSeconds, kFeCodingViolations});
        if (m_imux) add({kHecErrors});
        tail();
    }
    return rows;
}

std::vector<ActualRow> CLineActualsPage::AturRows() {
    using namespace node;
    if (m_cardType == kCardCap4) {
        return {kTransmission, kRNoiseMargin, kRTransmitPower, kRReceiverGain, kRStartupAsq, kRTransmitRate,
                kRPreviousRate, kRBestRate, kRPayloadRate, kBlank, kDataPath, kRVendorId, kRVendorVersion};
    }
    if (m_cardType == kCardDmt4 || m_cardType == kCardDmt4f) {
        const bool f = m_cardType == kCardDmt4f;
        // Differs by card as the ATUC list does: Transmit Power only on the 4f, codeword size and
        // interleave depth only on the other.
        std::vector<ActualRow> rows{kTransmission, kRNoiseMargin, kRLoopAttenuation};
        if (f) rows.push_back(kRTransmitPower);
        Append(rows, {kRTransmitRate, kRPreviousRate, kRBestRate, kRPayloadRate, kRMaxRate, kRBestMaxRate, kBlank,
                      kDataPath});
        if (!f) Append(rows, {kRCodewordSize, kRInterleaveDepth});
        Append(rows, {kRVendorId, kRVendorVersion, kRSerialNumber});
        return rows;
    }
    // No ATUR rows for the remaining types. For SDSL, IDSL and T1/E1 ports OnInitDialog hides the
    // list altogether.
    return {};
}

void CLineActualsPage::OnInitDialog() {
    if (AturHidden()) {
        m_down->hide();
        m_downGroup->hide();
        // The ATUC list takes the whole width.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->setColumnStretch(1, 0);
    }
    // The ATUC columns take 2 + 2 thirds, more than the list is wide, so it scrolls sideways; the
    // ATUR columns fill theirs exactly. This runs after the hiding above, so the widths are the
    // final ones.
    LayOutLists(2, 2, 2, 1);
    m_upGroup->setTitle("ATUC");
    m_downGroup->setTitle("ATUR");
    DisableControls();
}

void CLineActualsPage::OnCommand(int controlId, int code) {
    if (controlId == actid::ResetCounters && code == notify::BnClicked) OnResetCounters();
}

void CLineActualsPage::ReadValues() {
    // Leaves m_values as it was when the page has no object or is marked as changed, and likewise
    // below when no values have arrived yet. ShowValues then repeats the earlier figures.
    if (!m_actuals || IsDirty()) return;
    if (!m_actuals->HasValues()) return;
    // Bad Prov. Status first: it decides whether its row is listed.
    m_values[kBadProv.attribute] = m_actuals->GetInt(kBadProv.attribute);
    for (const auto& list : {AtucRows(), AturRows()}) {
        for (const ActualRow& row : list) {
            // Headings and blank lines have no attribute, and the serial number is a text that is
            // fetched separately below.
            if (row.attribute == 0 || row.format == F::Text) continue;
            std::int32_t value = m_actuals->GetInt(row.attribute);
            if (row.counter && m_resetActive) {
                // Subtracts in unsigned arithmetic, so a counter that has passed its 32-bit limit
                // since the reset still gives the right difference: raw 5 with a baseline of
                // 4294967290 shows 11.
                value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) - m_baselines[row.attribute]);
            }
            m_values[row.attribute] = value;
        }
    }
    if (m_cardType == node::kCardDmt4 || m_cardType == node::kCardDmt4f) m_serial = m_actuals->GetString(kSerialNumber);
}

void CLineActualsPage::ShowValues() {
    if (m_actuals && m_actuals->HasValues()) {
        m_up->setEnabled(true);
        m_down->setEnabled(true);
    }
    // Both lists are emptied and filled again on each refresh. Painting is held back meanwhile so
    // that the empty state does not flicker on screen.
    setUpdatesEnabled(false);
    // Clearing a list loses its scroll position, which would throw the reader back to the top at
    // each refresh. The four positions are noted here and put back after the rows are in, because
    // an empty list has nothing to scroll.
    const int upH = m_up->horizontalScrollBar()->value(), upV = m_up->verticalScrollBar()->value();
    const int downH = m_down->horizontalScrollBar()->value(), downV = m_down->verticalScrollBar()->value();
    m_up->clear();
    m_down->clear();
    auto fill = [this](QTreeWidget* list, const std::vector<ActualRow>& rows) {
        for (const ActualRow& row : rows) {
            QString value;
            // The text row comes from m_serial. Rows with an attribute are formatted from
            // m_values, and headings and blank lines keep an empty value.
            if (row.format == F::Text) value = QString::fromStdString(m_serial);
            else if (row.attribute != 0) value = QString::fromStdString(FormatActual(row.format, m_values[row.attribute]));
            AddRow(list, QString::fromLatin1(row.label), value);
        }
    };
    fill(m_up, AtucRows());
    fill(m_down, AturRows());
    m_up->horizontalScrollBar()->setValue(upH);
    m_up->verticalScrollBar()->setValue(upV);
    m_down->horizontalScrollBar()->setValue(downH);
    m_down->verticalScrollBar()->setValue(downV);
    setUpdatesEnabled(true);
    update();
    SetShown(true);
}

void CLineActualsPage::OnResetCounters() {
    // Set before ReadValues is called below, so that this first read already subtracts the
    // baseline.
    m_resetActive = true;
    // The baseline becomes the node's raw counter at the press.
    for (const ActualRow& row : AtucRows()) {
        // m_values holds raw minus the old baseline, so adding it to that baseline gives the raw
        // value again. Raw 100 shown as 100 makes the baseline 100; later raw 130 shows 30, and a
        // second press makes it 130. Plain assignment would set 30 and be wrong from the second
        // press on. No ATUR row is a counter, so the ATUC list is enough.
        if (row.counter) m_baselines[row.attribute] += static_cast<std::uint32_t>(m_values[row.attribute]);
    }
    ReadValues();
    ShowValues();
}

// --- CCapActualsPage --------------------------------------------------------

CCapActualsPage::CCapActualsPage(node::CCapActuals* actuals) : CActualsPageBase(actuals), m_actuals(actuals) {
    // The CAP lists are fixed, so the labels come straight from the tables and no card type is
    // needed.
    std::vector<const char*> up, down;
    for (const ActualRow& row : kCapUpstream) up.push_back(row.label);
    for (const ActualRow& row : kCapDownstream) down.push_back(row.label);
    SetRowLabels(std::move(up), std::move(down));
    SizeFromLayout();
}

// Must be called at this level for the same reason as in CLineActualsPage.
CCapActualsPage::~CCapActualsPage() { Detach(); }

void CCapActualsPage::Attach(bool attach) {
    if (m_actuals) m_actuals->AttachCount(attach);
}

void CCapActualsPage::OnInitDialog() {
    // None of the CAP rows is a counter, so there is nothing to reset.
    m_reset->hide();
    LayOutLists(2, 1, 2, 1);
    DisableControls();
}

void CCapActualsPage::ReadValues() {
    if (!m_actuals || IsDirty() || !m_actuals->HasValues()) return;
    for (const auto* rows : {&kCapDownstream[0], &kCapUpstream[0]}) {
        // The two tables have different lengths, 6 and 5, and so different types. The loop walks
        // over plain pointers to their first rows and has to find the matching length by comparing
        // the pointer.
        const std::size_t n = rows == &kCapDownstream[0] ? kCapDownstream.size() : kCapUpstream.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t id = rows[i].attribute;
            // The current rates lose their remainder in the division below instead of being
            // rounded: 1999 bit/s is kept as 1. Other attributes are stored unchanged.
            const std::int32_t value = m_actuals->GetInt(id);
            // The current rates are kept in bit/s and shown in kbit/s.
            m_values[id] = (id == kCapUpRate || id == kCapDownRate) ? value / 1000 : value;
        }
    }
}

void CCapActualsPage::ShowValues() {
    if (m_actuals && m_actuals->HasValues()) {
        m_up->setEnabled(true);
        m_down->setEnabled(true);
    }
    auto row = [this](QTreeWidget* list, const ActualRow& r) {
        AddRow(list, QString::fromLatin1(r.label), QString::fromStdString(FormatActual(r.format, m_values[r.attribute])));
    };
    m_down->clear();
    // Leaves out the last downstream row, Vendor ID, which is added after the upstream list is
    // filled. AddRow appends, so it still ends up at the bottom of its own list.
    for (std::size_t i = 0; i + 1 < kCapDownstream.size(); ++i) row(m_down, kCapDownstream[i]);
    m_up->clear();
    for (const ActualRow& r : kCapUpstream) row(m_up, r);
    row(m_down, kCapDownstream.back());
    SetShown(true);
}

}  // namespace k71q::pages
