// The Actuals tabs of line ports against k71q-sim: the rows of each port
// type, the value formats, local counter resets, the CAP2 flavour, the
// attachment that makes the port read its actuals, and a layout that does
// not clip.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "node/Actuals.h"
#include "node/Card.h"
#include "node/NodeObjects.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Provisioning.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "node/UiHost.h"
#include "pages/ActualsPages.h"
#include "pages/PageFactory.h"
#include "pages/TemplateLayout.h"
#include "pages/tests/PageTestFixture.h"

namespace k71q::pages {
namespace {

// Checks the Actuals pages end to end: Set() puts a value into the simulator, Open() builds the
// page a port offers and waits until the object behind it has read everything, and Value() and
// Labels() take the resulting texts from the page's lists. A value set after Open() shows only
// once Reload() has read the object again and redisplayed the page. Open() and Reload() share the
// fixture's object member, so Reload() works on the port opened last. The formatter has a table
// test of its own that needs neither node nor page.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";
// The dot is added here, so rest starts with a number. For a table cell rest ends in the interface
// index: "4.2.5.1.3.1.1.1.1041" is the cell of interface 1041.
std::string E1(const std::string& rest) { return kE1 + "." + rest; }

// Fixes the text of each format at its edges, with no node running; the page tests then need only
// a few values per format.
TEST(ActualFormats, ValueTexts) {
    struct Case {
        ActualFormat format;
        std::int32_t value;
        std::string text;
    };
    // Thousands rounds to the nearest with an exact half going down, so 1500 gives 1 and 1501
    // gives 2. It takes the value as unsigned: -1 is 4294967295, hence 4294967. Hundredths and
    // Signed keep the sign. Elapsed does not wrap at a day: 90061 s is 25 * 3600 + 61, so
    // 25:01:01. Codes outside the tables of OperationMode and BadProvStatus, negative ones
    // included, give an empty text, while BertResult 9 still gives a text.
    const std::vector<Case> cases = {
        {ActualFormat::Thousands, 1500, "1"},
        {ActualFormat::Thousands, 1501, "2"},
        {ActualFormat::Thousands, 999, "1"},
        {ActualFormat::Thousands, -1, "4294967"},
        {ActualFormat::Hundredths, 625, "6.25"},
        {ActualFormat::Hundredths, -150, "-1.50"},
        {ActualFormat::Signed, -40, "-40"},
        {ActualFormat::Hex, 0x1A2B, "0x1a2b"},
        {ActualFormat::Hex, 0, "0x0"},
        {ActualFormat::Hex, -1, "0xffffffff"},
        {ActualFormat::Count, -1, "4294967295"},
        {ActualFormat::Elapsed, 90061, "25:01:01"},
        {ActualFormat::Elapsed, 59, "00:00:59"},
        {ActualFormat::BertResult, 3, "test in progress"},
        {ActualFormat::BertResult, 9, "no test in progress"},
        {ActualFormat::OperationMode, 0, "unknown"},
        {ActualFormat::OperationMode, 5, "G.ISDN"},
        {ActualFormat::OperationMode, 6, ""},
        {ActualFormat::OperationMode, -1, ""},
        {ActualFormat::BadProvStatus, 1, "none"},
        {ActualFormat::BadProvStatus, 39, "ATUR EOC and ATUC Over 1152Kbps Not Supported"},
        {ActualFormat::BadProvStatus, 40, ""},
        {ActualFormat::BadProvStatus, 0x7FFFFFFF, ""},
        {ActualFormat::BadProvStatus, -5, ""},
    };
    // The raw value is streamed because the expected text alone would not tell which of the
    // empty-text cases failed.
    for (const auto& c : cases) EXPECT_EQ(FormatActual(c.format, c.value), c.text) << c.value;
}

// Fixture for the page tests. It adds to PageTest the way from a card position to an open Actuals
// page, and the reading of that page's rows by label.
class ActualsPages : public PageTest {
protected:
    // GoogleTest runs this before each test body, so the node is up before Port() asks the system
    // for shelves and cards.
    void SetUp() override {
        testsupport::NodeOptions options;
        options.timeoutSeconds = std::nullopt;
        StartNode({"default.scn", "lines.scn"}, options);
    }
    // Shelf 1 is the control shelf and line shelves count from 2, so shelf 2 is GetLineShelf(0).
    // The position counts from 0 but the port from 1: Port(2, 3, ...) is port 1 in slot 4 of the
    // first line shelf, interface index 1041.
    node::CPort* Port(int shelf, int position, int type, int port = 1) {
        node::CSystem* system = node::CSystem::GetSystem();
        node::CShelf* s = shelf == 1 ? static_cast<node::CShelf*>(system->GetControlShelf())
                                     : static_cast<node::CShelf*>(system->GetLineShelf(shelf - 2));
        node::CCard* card = s->GetCard(position);
        // The type comes before the port lookup, since the tests expect a port that matches the
        // type, such as the CCapLinePort of a CAP2 card.
        card->SetType(type);
        return card->GetPort(port);
    }
    // The port's Actuals tab, created in a host and made active; waits for the values.
    CActualsPageBase* Open(node::CPort* port) {
        Sink sink;
        // The port itself describes its pages and the sink collects them, so the test gets the
        // page the port really offers, not one the test picked.
        port->AddPages(sink);
        for (auto& d : sink.pages) {
            // Line ports and CAP ports use different page kinds for this tab; the first page of
            // either kind is taken.
            if (d.kind != node::kLineActualsPage && d.kind != node::kCapActualsPage) continue;
            auto page = MakePage(d);
            auto* typed = dynamic_cast<CActualsPageBase*>(page.get());
            // The typed pointer is taken while page still owns the widget; after the move below
            // page is empty. The caller gets a plain pointer that is good only until the fixture
            // drops its pages.
            if (!typed) return nullptr;
            // Kept before the wait, which polls this object, and for later calls of Reload().
            object = d.object;
            Place(std::move(page));  // active: the port's refresh now reads the actuals
            hosts.back()->show();
            // Every batch of the read, not only the first.
            if (!testsupport::WaitUntil([&] { return object->AnsweredCount() == object->GetValueCount(); }, 30000))
                return nullptr;
            // All values are in by now, so this explicit redisplay makes the rows reflect the
            // complete read and not an earlier batch.
            typed->OnObjectChanged();
            return typed;
        }
        // Reached when the port offers no Actuals page. Failures come back as null, so callers
        // must test the pointer before they use it.
        return nullptr;
    }
    // A fresh read of the actuals and the page's redisplay.
    void Reload(CActualsPageBase* page) {
        // A failed ASSERT leaves only this helper: the page is then not redisplayed, but the
        // calling test goes on with its old rows.
        ASSERT_EQ(object->Refresh(), 0);
        page->OnObjectChanged();
    }
    // Changes the simulator only, through its control channel. The type letter goes with the value
    // as is; the tests use "i" for signed values and "u" for counters.
    void Set(const std::string& oid, const std::string& type, const std::string& value) {
        sim.MustControl("set " + E1(oid) + " " + type + " " + value);
    }
    // Labels in display order. Section captions such as "TRANSMISSION STATUS" are rows too, so
    // they appear here and add to the row counts.
    static QStringList Labels(QTreeWidget* list) {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
        return out;
    }
    static QString Value(QTreeWidget* list, const QString& label) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == label) return list->topLevelItem(i)->text(1);
        return "<none>";
    }
    // Counts the set requests the simulator has logged since the last ClearLog(). Values put in by
    // Set() do not count: the counter reset test calls it three times after clearing and still
    // expects 0.
    std::size_t SetCount() {
        std::size_t n = 0;
        for (const auto& line : sim.Log())
            if (line.find(" set ") != std::string::npos) ++n;
        return n;
    }

    // The object behind the page opened last; each Open() that finds an Actuals page replaces it.
    node::ObjectRef object;
};

// SDSL port 1 of LCS1 slot 4: interface index 1041.
TEST_F(ActualsPages, SdslRowsFormatsAndBadProvStatus) {
    // The values go in before Open(), so the page's first read already finds them.
    Set("4.2.5.1.3.1.1.1.1041", "i", "1500");     // 15301 Transmit Rate
    Set("4.2.5.1.3.1.1.14.1041", "i", "1501");    // 15314 Payload Transmit Rate
    Set("4.2.5.1.2.1.1.1.1041", "i", "625");      // 15001 Noise Margin
    Set("4.2.5.1.2.1.1.4.1041", "i", "6699");     // 15004 Vendor ID 0x1a2b
    Set("4.2.5.1.4.1.1.11.1041", "i", "90061");   // 15611 elapsed
    CActualsPageBase* page = Open(Port(2, 3, node::kCardSdsl));
    ASSERT_NE(page, nullptr);
    QTreeWidget* atuc = page->UpList();
    // An SDSL port has only the ATUC side, so the second list and its group are hidden.
    // isVisibleTo() asks about the widget relative to the page, whatever the state of the windows
    // around it.
    EXPECT_FALSE(page->DownList()->isVisibleTo(page));
    EXPECT_FALSE(FindControl(page, actid::DownGroup)->isVisibleTo(page));
    EXPECT_EQ(static_cast<QGroupBox*>(FindControl(page, actid::UpGroup))->title(), "ATUC");
    EXPECT_TRUE(atuc->isEnabled());
    // The count includes the section captions but not Bad Prov. Status, a row that is present only
    // when there is a status to report.
    EXPECT_EQ(atuc->topLevelItemCount(), 30);
    EXPECT_FALSE(Labels(atuc).contains("Bad Prov. Status"));
    EXPECT_EQ(Labels(atuc).first(), "TRANSMISSION STATUS");
    EXPECT_EQ(Value(atuc, "Transmit Rate"), "1");
    EXPECT_EQ(Value(atuc, "Payload Transmit Rate"), "2");
    EXPECT_EQ(Value(atuc, "Noise Margin"), "6.25");
    EXPECT_EQ(Value(atuc, "Vendor ID"), "0x1a2b");
    EXPECT_EQ(Value(atuc, "Elapsed Time (Curr. 15min)"), "25:01:01");
    EXPECT_EQ(Value(atuc, "Elapsed Time (Prev. Day)"), "00:00:00");

    Set("4.2.5.1.4.1.1.34.1041", "i", "3");  // 15634
    Reload(page);
    // The row joins a list that is already filled: 30 rows become 31, with the new one directly
    // after "LOF Retrains".
    EXPECT_EQ(atuc->topLevelItemCount(), 31);
    EXPECT_EQ(Value(atuc, "Bad Prov. Status"), "Real-Time Fail");
    EXPECT_EQ(Labels(atuc).indexOf("Bad Prov. Status"), Labels(atuc).indexOf("LOF Retrains") + 1);
    Set("4.2.5.1.4.1.1.34.1041", "i", "2147483647");
    Reload(page);
    EXPECT_EQ(Value(atuc, "Bad Prov. Status"), "");
}

// Opens one port per case and checks which labels appear in the first list and which do not, plus
// whether the second list shows at all.
TEST_F(ActualsPages, RowsFollowThePortType) {
    Set("4.2.5.1.2.1.1.12.1031", "i", "-40");  // 15012 PSD of the DMT4 port
    struct Case {
        const char* what;
        int shelf, position, type, port;
        // True when the port also has a far-end side, which the page shows in its second list.
        bool atur;
        QStringList present, absent;
    };
    // The two MLAT1 cases use the same card and differ only in the port, 1 or 3: the rows depend
    // on the port, not on the card type alone.
    const std::vector<Case> cases = {
        {"DMT4", 2, 2, node::kCardDmt4, 1, true, {"PSD", "Codeword Size", "Parity Bytes"}, {"Operation Mode"}},
        {"DMT4F", 2, 6, node::kCardDmt4f, 1, true, {"Operation Mode", "Transmit Power"}, {"PSD", "Codeword Size"}},
        {"CAP4", 2, 5, node::kCardCap4, 1, true, {"Signal/Noise Ratio", "Baud Rate"}, {"PSD"}},
        {"IDSL", 2, 4, node::kCardIdsl, 1, false, {"Received PDUs", "Bert Result"}, {"Received Blocks"}},
        {"MLAT1 IMUX", 1, 7, node::kCardMlat1, 1, false, {"Actual Imux Ports", "HEC Errors"}, {"CV-L"}},
        {"MLAT1 DS1", 1, 7, node::kCardMlat1, 3, false, {"CV-L", "UAS-P", "LCD Seconds"}, {"HEC Errors"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CActualsPageBase* page = Open(Port(c.shelf, c.position, c.type, c.port));
        // ASSERT ends the whole test, so the cases after a page that fails to open are not run.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->DownList()->isVisibleTo(page), c.atur);
        const QStringList atuc = Labels(page->UpList());
        for (const auto& label : c.present) EXPECT_TRUE(atuc.contains(label)) << label.toStdString();
        for (const auto& label : c.absent) EXPECT_FALSE(atuc.contains(label)) << label.toStdString();
        // Only the DMT4 port had a PSD value set above, and its negative value must keep its sign.
        // The serial number holds the interface index, which shows that the far-end rows were read
        // for this very port.
        if (c.type == node::kCardDmt4) {
            EXPECT_EQ(Value(page->UpList(), "PSD"), "-40");
            EXPECT_EQ(Labels(page->DownList()).last(), "Serial Number");
            EXPECT_EQ(Value(page->DownList(), "Serial Number"), "ATUR-1031");
        }
    }
}

// The reset is local to the page: a press keeps the current counters as a baseline and later
// displays subtract it, while the node's own counters stay as they are. Rates, identifiers and
// elapsed times are not counters and keep showing their real values.
TEST_F(ActualsPages, LocallyResetCountersCountFromThePress) {
    Set("4.2.5.1.3.1.1.2.1041", "u", "100");   // 15302 Received Blocks
    Set("4.2.5.1.4.1.1.8.1041", "u", "7");     // 15608 Coding Violations
    Set("4.2.5.1.3.1.1.1.1041", "i", "1500");  // 15301 Transmit Rate
    Set("4.2.5.1.2.1.1.4.1041", "i", "255");   // 15004 Vendor ID
    Set("4.2.5.1.4.1.1.12.1041", "i", "61");   // 15612 elapsed
    auto* page = dynamic_cast<CLineActualsPage*>(Open(Port(2, 3, node::kCardSdsl)));
    ASSERT_NE(page, nullptr);
    QTreeWidget* atuc = page->UpList();
    EXPECT_EQ(Value(atuc, "Received Blocks"), "100");
    // Cleared before the press, so the final check of the log covers the press and everything
    // after it.
    sim.ClearLog();
    auto* reset = static_cast<QPushButton*>(FindControl(page, actid::ResetCounters));
    ASSERT_TRUE(reset->isVisibleTo(page));
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(page->ResetActive());
    // The zero shows without a Reload(): the press itself redraws the rows from the values already
    // read.
    EXPECT_EQ(Value(atuc, "Received Blocks"), "0");
    EXPECT_EQ(Value(atuc, "Coding Violations"), "0");
    EXPECT_EQ(Value(atuc, "Transmit Rate"), "1");
    EXPECT_EQ(Value(atuc, "Vendor ID"), "0xff");
    EXPECT_EQ(Value(atuc, "Elapsed Time (Curr. 24hrs)"), "00:01:01");

    Set("4.2.5.1.3.1.1.2.1041", "u", "105");
    Reload(page);
    // 105 read less the baseline of 100.
    EXPECT_EQ(Value(atuc, "Received Blocks"), "5");
    EXPECT_EQ(Value(atuc, "Coding Violations"), "0");
    EXPECT_EQ(Value(atuc, "Transmit Rate"), "1");
    // The node cleared its counter: below the baseline, modulo 2^32.
    Set("4.2.5.1.3.1.1.2.1041", "u", "50");
    Reload(page);
    // 50 - 100 is -50, which as an unsigned 32-bit number is 4294967296 - 50 = 4294967246.
    EXPECT_EQ(Value(atuc, "Received Blocks"), "4294967246");
    // A second press rebases again.
    QTest::mouseClick(reset, Qt::LeftButton);
    // The baseline is now 50, the value last read, so the 52 set next shows as 2.
    EXPECT_EQ(Value(atuc, "Received Blocks"), "0");
    Set("4.2.5.1.3.1.1.2.1041", "u", "52");
    Reload(page);
    EXPECT_EQ(Value(atuc, "Received Blocks"), "2");
    // The resets sent no set request to the node. The check after this one makes sure the log did
    // record traffic, as an empty log would also give a count of 0.
    EXPECT_EQ(SetCount(), 0u);
    EXPECT_FALSE(sim.Log().empty());
}

// CAP2 port 1 of LCS1 slot 1: interface index 1011, CAP line table 4.2.2.
TEST_F(ActualsPages, CapPortShowsUpstreamAndDownstream) {
    // Both rates are in bit/s and shown in kbit/s, so 2500 reads "2".
    Set("4.2.2.1.1.3.1011", "i", "2500");   // 18503 upstream rate, bit/s
    Set("4.2.2.1.1.14.1011", "i", "-1999"); // 18514 downstream rate
    Set("4.2.2.1.1.40.1011", "i", "4660");  // 18547 vendor 0x1234
    CActualsPageBase* page = Open(Port(2, 0, node::kCardCap2));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(static_cast<QGroupBox*>(FindControl(page, actid::UpGroup))->title(), "Upstream");
    EXPECT_EQ(static_cast<QGroupBox*>(FindControl(page, actid::DownGroup))->title(), "Downstream");
    EXPECT_FALSE(FindControl(page, actid::ResetCounters)->isVisibleTo(page));
    EXPECT_EQ(Value(page->UpList(), "Current Rate (kbits)"), "2");
    // -1999 / 1000 truncates to -1 and is then printed as unsigned. This differs from the
    // Thousands format, which goes unsigned before it divides and shows -1 as 4294967.
    EXPECT_EQ(Value(page->DownList(), "Current Rate (kbits)"), "4294967295");  // -1, as "%lu" shows it
    // Comparing whole lists fixes the order and rules out extra rows; Baud Rate and Vendor ID
    // belong to the downstream side only.
    EXPECT_EQ(Labels(page->UpList()),
              (QStringList{"Current Rate (kbits)", "Receiver Gain", "Average Signal Quality", "Signal Quality",
                           "Transmit Power"}));
    EXPECT_EQ(Labels(page->DownList()), (QStringList{"Current Rate (kbits)", "Receiver Gain", "Average Signal Quality",
                                                     "Transmit Power", "Baud Rate", "Vendor ID"}));
    EXPECT_EQ(Value(page->DownList(), "Vendor ID"), "0x1234");
}

// An active page holds one attachment on the object it shows, and that count decides whether a
// port refresh also reads the actuals. A count left behind would keep the port reading them with
// no page open.
TEST_F(ActualsPages, AttachmentIsCountedOnceAndGivenBack) {
    node::CPort* port = Port(2, 2, node::kCardDmt4);
    CActualsPageBase* page = Open(port);
    ASSERT_NE(page, nullptr);
    auto* prov = dynamic_cast<node::CSdslProvisioning*>(port->Provisioning().get());
    ASSERT_NE(prov, nullptr);
    EXPECT_EQ(prov->Attachments(), 1);
    // Open() has already made the page active, so a repeated SetActive(true) must not count a
    // second time.
    page->SetActive(true);
    EXPECT_EQ(prov->Attachments(), 1);
    page->SetActive(false);
    EXPECT_EQ(prov->Attachments(), 0);
    page->SetActive(true);
    EXPECT_EQ(prov->Attachments(), 1);
    // Destroyed while active (window closed, Next): the count goes back.
    pages.clear();
    // Destroying the active page gives its attachment back without a SetActive(false). The page
    // pointer is dangling from here on.
    EXPECT_EQ(prov->Attachments(), 0);
    sim.ClearLog();
    ASSERT_EQ(port->Refresh(), 0);
    // With nothing attached, the refresh must not ask for anything in this branch, where the noise
    // margin and PSD values live.
    for (const auto& line : sim.Log())
        EXPECT_EQ(line.find(E1("4.2.5.1.2.")), std::string::npos) << line;

    node::CPort* cap = Port(2, 0, node::kCardCap2);
    ASSERT_NE(Open(cap), nullptr);
    // For CAP the count sits on the port itself, not on its provisioning as for the DMT4 port
    // above.
    auto* capPort = dynamic_cast<node::CCapLinePort*>(cap);
    ASSERT_NE(capPort, nullptr);
    EXPECT_EQ(capPort->Attachments(), 1);
    pages.clear();
    EXPECT_EQ(capPort->Attachments(), 0);
}

TEST_F(ActualsPages, LayoutKeepsEveryTextWhole) {
    // An ASSERT in here returns from the lambda only, so the test continues with the next page.
    auto check = [](CActualsPageBase* page) {
        ASSERT_NE(page, nullptr);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page) || !qobject_cast<QAbstractButton*>(w)) continue;
            EXPECT_GE(w->width(), w->sizeHint().width()) << ControlId(w);
            EXPECT_GE(w->height(), w->sizeHint().height()) << ControlId(w);
        }
        for (QGroupBox* box : page->findChildren<QGroupBox*>()) {
            if (!box->isVisibleTo(page)) continue;
            EXPECT_GE(box->width(), box->minimumSizeHint().width()) << ControlId(box);
        }
        // The columns follow the rows once the burst of rows is delivered.
        QCoreApplication::processEvents();
        for (QTreeWidget* list : page->findChildren<QTreeWidget*>()) {
            if (!list->isVisibleTo(page)) continue;
            for (int c = 0; c < list->columnCount(); ++c)
                EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << ControlId(list) << c;
            // Every row's label whole in the Name column.
            ASSERT_GT(list->topLevelItemCount(), 0) << ControlId(list);
            // Takes font and style from the list, so that the delegate measures a label just as
            // the view would draw it.
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.widget = list;
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                const int need = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
                EXPECT_GE(list->header()->sectionSize(0), need)
                    << ControlId(list) << " " << list->topLevelItem(row)->text(0).toStdString();
            }
        }
        // The page must be at least as wide as its template needs, or controls at the right edge
        // would be cut off.
        EXPECT_LE(page->TemplateSize().width(), page->width());
        for (QWidget* w : ClippedWidgets(page))
            ADD_FAILURE() << "clipped " << w->metaObject()->className() << " " << ControlId(w);
    };
    check(Open(Port(2, 2, node::kCardDmt4)));
    check(Open(Port(2, 3, node::kCardSdsl)));
    check(Open(Port(2, 0, node::kCardCap2)));

    // A font twice as large: the page grows with it, once.
    const QFont normal = QApplication::font();
    // Taken before the font changes, as the base for the comparison at the end.
    const int width = pages.front()->width();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 2);
    QApplication::setFont(large);
    CActualsPageBase* page = Open(Port(2, 2, node::kCardDmt4));
    check(page);
    // The page may be null here, since a failure inside check() does not stop the test. The width
    // is kept now so that the font can be restored before anything is compared.
    const int largeWidth = page ? page->width() : 0;
    // The font belongs to the whole application, so it must go back or later tests would lay out
    // their pages with the large one.
    QApplication::setFont(normal);
    // The bounds allow for parts that do not scale exactly. For a width of 400 the large page must
    // lie between 600 and 1000: about 800 when scaled once, 400 if the font were ignored and 1600
    // if it were applied twice.
    EXPECT_GT(largeWidth, width * 3 / 2);
    EXPECT_LT(largeWidth, width * 5 / 2);
}

// The lists take the room the page has: at its template size every row and
// value in view, beyond it the lists grow with the page.
TEST_F(ActualsPages, LayoutListsTakeTheRoomOfTheirPage) {
    // IDSL shows a single list and uses the helper's defaults; the DMT4 and CAP2 pages show two
    // lists and pass their own figures, 0.4 / 2 being 0.2.
    ExpectListsTakeTheRoom(Open(Port(2, 4, node::kCardIdsl)));
    ExpectListsTakeTheRoom(Open(Port(2, 2, node::kCardDmt4)), {300, 200}, 0.4 / 2);
    ExpectListsTakeTheRoom(Open(Port(2, 0, node::kCardCap2)), {300, 200}, 0.4 / 2);
}

}  // namespace
}  // namespace k71q::pages
