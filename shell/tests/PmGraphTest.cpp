// The PM graph in the running terminal against k71q-sim with the PM overlay:
// the records it reads, when it is ready, its series, its drawing and its
// readouts.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTabWidget>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/PmHistory.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "pages/PmPages.h"
#include "pages/TemplateLayout.h"
#include "platform/registry/Registry.h"
#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "shell/PmGraphDlg.h"
#include "testsupport/qt/RunningTerminal.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::shell {
namespace {
namespace reg = k71q::registry;
using pages::FindControl;
using testsupport::WaitFor;

// The trailing dot lets FirstGets cut the prefix off whole and lets the fault commands append a
// relative OID directly. The "E1." inside the set commands is plain text sent to the simulator,
// not this constant.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1.";
constexpr int kWait = 30000;

// Fixture that runs a simulated node and a terminal for each test. It owns the one history a graph
// reads from, so a test has one graph open at a time. Helpers that look up controls go by the ids
// in graphid.
class PmGraphTest : public ::testing::Test, protected testsupport::RunningTerminal {
protected:
    // The node starts first, because the terminal needs something to read. The option is written
    // before StartTerminal so that it is already in place when the terminal comes up. The last
    // wait holds the test back until card 4 is known as a DS3 card, since most tests fetch Port(4)
    // straight away.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartNode({"default.scn", "pm.scn"}, error)) << error;
        reg::WriteProfileInt(kOptions, "ShowSaveOption", 0);
        ASSERT_TRUE(StartTerminal());
        ASSERT_TRUE(WaitFor([&] { return Port(4) && Port(4)->GetCardType() == node::kCardDs3t; }, kWait));
    }
    // The history was built on a reference to a port of the running terminal, so it is released
    // before the terminal stops. The dialogs are locals of the tests and have gone by then.
    void TearDown() override {
        history.reset();
        StopTerminal();
    }
    node::CPort* Port(int position, int port = 1) {
        return node::CSystem::GetSystem()->GetControlShelf()->GetCard(position)->GetPort(port);
    }
    // First OID of every GET, relative to E1.
    std::vector<std::string> FirstGets() {
        // Splits each logged line at white space and keeps the first word that starts with kE1, in
        // log order. A GET for several OIDs thus counts once, and a line without such a word adds
        // nothing.
        std::vector<std::string> out;
        for (const auto& line : sim.LogLines("get")) {
            std::istringstream in(line);
            std::string word;
            while (in >> word)
                if (word.rfind(kE1, 0) == 0) {
                    // For example "1.3.6.1.4.1.1713.1.1.1.9.2.1.1.2.211.1" is kept as
                    // "9.2.1.1.2.211.1".
                    out.push_back(word.substr(kE1.size()));
                    break;
                }
        }
        return out;
    }
    // Every DS3 value of the trunk's near-end bins and days: `value`, status 1,
    // except the records in `invalid` (1-based), which read status 2 and 1000.
    void SetTrunkValues(std::uint32_t value, std::vector<int> invalid = {}) {
        // Records 1 to 12 are the bins of table 1, and 13 and 14 are bins 1 and 2 of table 2. For
        // r = 13 the table is "2" and the bin 13 - 12 = 1, so column 2 is set at
        // E1.9.1.1.2.1.2.211.1.
        for (int r = 1; r <= 14; ++r) {
            const bool bad = std::find(invalid.begin(), invalid.end(), r) != invalid.end();
            const std::string table = r <= 12 ? "1" : "2";
            const std::string bin = std::to_string(r <= 12 ? r : r - 12);
            // Columns 2 to 12 hold the eleven values, one for each DS3 series; column 13, set
            // after them, holds the record's status.
            for (int col = 2; col <= 12; ++col)
                sim.MustControl("set E1.9.1.1." + table + ".1." + std::to_string(col) + ".211." + bin + " u " +
                                std::to_string(bad ? 1000 : value));
            sim.MustControl("set E1.9.1.1." + table + ".1.13.211." + bin + " i " + (bad ? "2" : "1"));
        }
    }
    // The history lives in the fixture because the dialog is given a bare pointer to it. Another
    // call replaces the history, so the dialog of an earlier call has to be destroyed first; the
    // looping tests reset theirs at the end of each pass. `far` set to 1 opens the graph on the
    // far end, and `current` hands over a sample object that a page already holds.
    std::unique_ptr<CPmGraphDlg> Graph(node::CPort* port, int type, int far = 0, node::Ref<node::CPm> current = {}) {
        history = std::make_unique<node::CPmHistory>(node::ObjectRef(port), type, std::move(current));
        // Its parent is the frame, as the page is: the request thread keeps working while it is active.
        auto dialog = std::make_unique<CPmGraphDlg>(history.get(), far, frame);
        // show() returns at once, unlike a modal run, so the test can watch the fetch while it is
        // under way.
        dialog->show();
        return dialog;
    }
    // Gives null when the control is missing or is not a button, and the callers use the result
    // unchecked, so the id must be that of a button.
    static QAbstractButton* Button(QWidget* w, int id) { return qobject_cast<QAbstractButton*>(FindControl(w, id)); }
    // A missing control, or one that is neither a line edit nor a label, reads as an empty string,
    // so a comparison with expected text fails instead of crashing.
    static QString Text(QWidget* w, int id) {
        if (auto* e = qobject_cast<QLineEdit*>(FindControl(w, id))) return e->text();
        if (auto* l = qobject_cast<QLabel*>(FindControl(w, id))) return l->text();
        return {};
    }
    // Counts by isHidden, which tells whether the box itself was hidden, not whether its window is
    // on screen. All 14 boxes must exist, even for a graph with fewer series.
    static int VisibleSeries(QWidget* w) {
        int n = 0;
        for (int s = 0; s < 14; ++s) n += !FindControl(w, graphid::FirstSeries + s)->isHidden();
        return n;
    }
    // Renders the whole widget, children included, on each call. Code that samples many points
    // should grab once and read from that image.
    static QColor Pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
    // A colour of the node's model (0x00BBGGRR).
    static QColor ToColour(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

    // Must outlive the dialog that Graph made from it.
    std::unique_ptr<node::CPmHistory> history;
};

TEST_F(PmGraphTest, GraphButtonOfTheAtmTabRunsTheGraphModally) {
    auto* page = OpenTab<pages::CAtmPmPage>(Port(4));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return FindControl(page, pages::pmid::Graph)->isEnabled(); }, kWait));
    // The number of GETs is checked without a filter below, so the log is emptied once the page
    // has enabled its button and before the graph starts to read.
    sim.ClearLog();
    bool ran = false;
    // The click below does not return while the dialog runs, so the checks are set up beforehand
    // and run inside it. `ran` shows afterwards that they were reached; without it, a dialog that
    // never opened would pass unnoticed.
    testsupport::OnNextModal([&](QDialog* d) {
        auto* dlg = qobject_cast<CPmGraphDlg*>(d);
        ASSERT_TRUE(dlg);
        ran = true;
        EXPECT_EQ(node::CPm::GetPmGraphWindow(), dlg->Handle());
        ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
        // ATM: record 1 the current bin, the days from table 2.
        const auto gets = FirstGets();
        // Fatal on a wrong count, because elements 0 and 13 are read next.
        ASSERT_EQ(gets.size(), 14u);
        EXPECT_EQ(gets[0], "9.2.1.1.2.211.1");
        EXPECT_EQ(gets[13], "9.2.2.1.2.211.2");
        EXPECT_EQ(dlg->windowTitle(), "ATM PM Graph");
        EXPECT_EQ(VisibleSeries(dlg), 4);
        EXPECT_TRUE(FindControl(dlg, graphid::TypeGroup)->isHidden());
        // 3000000000 is above 2147483647, the largest signed 32-bit number, so this also shows
        // that the counter is treated as unsigned all the way to the readout.
        EXPECT_EQ(Text(dlg, graphid::FirstReadout), "3000000000");
        // Readout 13 belongs to record 14, the second day; a record whose status is not valid
        // keeps its value behind "Invalid-".
        EXPECT_EQ(Text(dlg, graphid::FirstReadout + 13), "Invalid-172000");
        d->accept();
    });
    Button(page, pages::pmid::Graph)->click();
    EXPECT_TRUE(ran);
    // The handle is registered just while the dialog is open, so it has to be cleared once the
    // click has returned.
    EXPECT_EQ(node::CPm::GetPmGraphWindow(), winmsg::kNoWindow);
}

TEST_F(PmGraphTest, Ds3GraphReadsFourteenRecordsAndSwitchesEnds) {
    sim.ClearLog();
    auto dlg = Graph(Port(4), node::kPmDs3);
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    // The expected order is the order of the readouts: the twelve bins of table 1, then the two
    // days of table 2.
    std::vector<std::string> want;
    for (int b = 1; b <= 12; ++b) want.push_back("9.1.1.1.1.2.211." + std::to_string(b));
    want.push_back("9.1.1.2.1.2.211.1");
    want.push_back("9.1.1.2.1.2.211.2");
    std::vector<std::string> gets;
    // Other reads of the running terminal may be in the log as well, so only OIDs under the DS3
    // tables are compared.
    for (const auto& oid : FirstGets())
        if (oid.rfind("9.1.1.", 0) == 0) gets.push_back(oid);
    EXPECT_EQ(gets, want);
    EXPECT_EQ(dlg->windowTitle(), "DS3 Physical PM Graph");
    EXPECT_EQ(VisibleSeries(dlg.get()), 11);
    EXPECT_TRUE(Button(dlg.get(), graphid::Near)->isChecked());
    EXPECT_EQ(Text(dlg.get(), graphid::FirstReadout), "10");  // series 1, bin 1

    sim.ClearLog();
    {
        // Held, the request thread cannot read all 14 far-end records before the
        // click has returned, as it may while a loaded machine holds the GUI back.
        testsupport::RequestHold hold(frame->Link());
        Button(dlg.get(), graphid::Far)->click();
        EXPECT_TRUE(dlg->IsFetching());
        EXPECT_FALSE(Button(dlg.get(), graphid::Refresh)->isEnabled());
        EXPECT_FALSE(Button(dlg.get(), graphid::Near)->isChecked());
    }
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    gets.clear();
    for (const auto& oid : FirstGets())
        if (oid.rfind("9.1.1.", 0) == 0) gets.push_back(oid);
    ASSERT_EQ(gets.size(), 14u);
    // The far end has its own pair of tables: 3 for the bins and 4 for the days, where the near
    // end uses 1 and 2.
    EXPECT_EQ(gets[0], "9.1.1.3.1.2.211.1");
    EXPECT_EQ(gets[13], "9.1.1.4.1.2.211.2");
    // Readout 12 is record 13, the first record taken from the day table.
    EXPECT_EQ(Text(dlg.get(), graphid::FirstReadout + 12), "70");
}

TEST_F(PmGraphTest, ReadyAfterItsOwnRecordsWhileThePagesObjectIsRead) {
    auto* page = OpenTab<pages::CAtmPmPage>(Port(4));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return page->Pm()->IsLoaded(); }, kWait));
    // The page's own read (the current day) is on its way when the graph
    // opens; each record answers late.
    ASSERT_EQ(sim.Command("fault delay 500 prefix=" + kE1 + "9.2.2.1 count=1"), "");
    ASSERT_EQ(sim.Command("fault delay 200 prefix=" + kE1 + "9.1.1.1.1.2.211"), "");
    sim.ClearLog();
    page->Pm()->SetIntervalCode(node::kPmNearDay);
    page->Pm()->Reload();
    // Seeing the GET in the simulator's log proves that the page's read is in flight before the
    // graph is opened.
    ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("get", kE1 + "9.2.2.1").empty(); }, kWait));
    auto dlg = Graph(Port(4), node::kPmDs3);
    auto* progress = qobject_cast<QProgressBar*>(FindControl(dlg.get(), graphid::Progress));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->maximum(), 14);
    // Starts with the present value so that seen.back() is valid in the sampling below.
    std::vector<int> seen{progress->value()};
    // Record 2 is asked for: the page's read and record 1 have ended and posted.
    ASSERT_TRUE(WaitFor([&] { return !sim.LogLines("get", kE1 + "9.1.1.1.1.2.211.2").empty(); }, kWait));
    // Delivers the notices already posted to this thread, so that the bar can be compared with the
    // history's own count.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->IsFetching());
    // Record 1 has ended and record 2 may end while events are processed, hence at most 2. The
    // page's read has ended too and must not be counted: the bar follows the records of this
    // history alone.
    EXPECT_LE(history->RecordsEnded(), 2);
    EXPECT_EQ(progress->value(), history->RecordsEnded());
    for (int id : {graphid::Near, graphid::Far, graphid::Refresh}) EXPECT_FALSE(FindControl(dlg.get(), id)->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        // Runs on each poll of the wait and notes a value only when it differs from the last one.
        // A hidden bar is not sampled, since its value no longer shows progress.
        if (!progress->isHidden() && seen.back() != progress->value()) seen.push_back(progress->value());
        return !dlg->IsFetching();
    }, kWait));
    for (int id : {graphid::Near, graphid::Far, graphid::Refresh}) EXPECT_TRUE(FindControl(dlg.get(), id)->isEnabled());
    EXPECT_TRUE(progress->isHidden());
    // The bar never went back and never jumped past the records read.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    // Polling can miss steps, so five different values are enough; a bar that leapt from start to
    // end would give fewer.
    EXPECT_GE(seen.size(), 5u);
    sim.MustControl("fault clear");
}

TEST_F(PmGraphTest, QueueGraphOfAnMlaPortReadsTwelveRecordsOfTheIngressQueue) {
    ASSERT_TRUE(WaitFor([&] { return Port(6) && Port(6)->GetCardType() == node::kCardMla; }, kWait));
    auto* page = OpenTab<pages::CQueueCongestionPmPage>(Port(6));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return page->Pm()->IsLoaded(); }, kWait));
    sim.ClearLog();
    // The page's object is passed as `current`, and the wait above makes sure that it is loaded by
    // then.
    auto dlg = Graph(Port(6), node::kPmQueueCongestion, 0, node::Ref<node::CPm>(page->Pm()));
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    std::vector<std::string> gets;
    for (const auto& oid : FirstGets())
        if (oid.rfind("9.2.5.", 0) == 0 || oid.rfind("9.2.6.", 0) == 0) gets.push_back(oid);
    // One current sample from 9.2.5 and bins 1 to 11 from 9.2.6 make up the twelve records.
    std::vector<std::string> want{"9.2.5.1.1.91.2.1"};
    for (int b = 1; b <= 11; ++b) want.push_back("9.2.6.1.1.91.2.1." + std::to_string(b));
    // The page may have read its own current sample meanwhile.
    gets.erase(std::remove(gets.begin() + 1, gets.end(), "9.2.5.1.1.91.2.1"), gets.end());
    EXPECT_EQ(gets, want);
    EXPECT_EQ(dlg->windowTitle(), "Queue Congestion PM Graph");
    EXPECT_EQ(Text(dlg.get(), graphid::IntervalLabel), "5 Minute Intervals");
    EXPECT_EQ(Text(dlg.get(), graphid::QueueLabel), "Data for Ingress, Low Priority Queue");
    EXPECT_FALSE(FindControl(dlg.get(), graphid::QueueLabel)->isHidden());
    EXPECT_TRUE(FindControl(dlg.get(), graphid::DayGroup)->isHidden());
    EXPECT_TRUE(FindControl(dlg.get(), graphid::TypeGroup)->isHidden());
    EXPECT_EQ(VisibleSeries(dlg.get()), 2);
}

TEST_F(PmGraphTest, SdslFarEndShowsTwoSeries) {
    node::CShelf* lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
    ASSERT_TRUE(WaitFor([&] { return lcs1->GetCard(2) && lcs1->GetCard(2)->GetType() == node::kCardDmt4; }, kWait));
    // The far end is asked for when the graph is opened, so no button is clicked and the first
    // fetch already reads far-end records.
    auto dlg = Graph(lcs1->GetCard(2)->GetPort(1), node::kPmSdsl, 1);
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    EXPECT_EQ(dlg->windowTitle(), "DMT4 Physical PM Graph");
    EXPECT_EQ(VisibleSeries(dlg.get()), 2);
    EXPECT_EQ(Button(dlg.get(), graphid::FirstSeries)->text(), "ES");
    EXPECT_EQ(Button(dlg.get(), graphid::FirstSeries + 1)->text(), "CV");
    EXPECT_TRUE(Button(dlg.get(), graphid::Far)->isChecked());
    // Record 1 of the far end: 27076 is 21 in the overlay, its status 27082 is 2.
    EXPECT_EQ(Text(dlg.get(), graphid::FirstReadout), "Invalid-21");
}

TEST_F(PmGraphTest, DrawingScaleAndInvalidRecords) {
    // Set before the graph opens, so the first fetch finds fourteen equal values and each series
    // is a flat line.
    SetTrunkValues(7);
    auto dlg = Graph(Port(4), node::kPmDs3);
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    auto* view = dlg->findChild<CPmGraphView*>();
    ASSERT_TRUE(view);
    // The pixel positions below hold for a drawing of exactly 600 by 400. The dialog's minimum
    // size is lifted first, or it could keep the view from shrinking to that.
    dlg->setMinimumSize(0, 0);
    view->setFixedSize(600, 400);
    dlg->adjustSize();
    ASSERT_TRUE(WaitFor([&] { return view->size() == QSize(600, 400); }, kWait));
    EXPECT_TRUE(FindControl(dlg.get(), graphid::GraphInvalid)->isHidden());
    // Records stand 29 pixels apart (238, 267, 296), so record 2 is at 238 - 3 * 29 = 151, where a
    // black grid line runs.
    EXPECT_EQ(Pixel(view, 151, 100), QColor(Qt::black));
    EXPECT_NE(Pixel(view, 300, 166), QColor(0, 0, 200));  // nothing selected yet
    Button(dlg.get(), graphid::FirstSeries)->click();
    EXPECT_EQ(dlg->FocusedSeries(), 1);
    EXPECT_EQ(Pixel(view, 300, 166), QColor(0, 0, 200));
    // A flat series at 7 gets a scale of 5 to either side, 2 to 12. The value lies halfway up, and
    // with the grid's top at 67 and bottom at 265 that is (67 + 265) / 2 = 166, the height probed
    // above.
    const node::PmScale scale = node::PmGraphScale(dlg->Values(1), dlg->Status(), false);
    EXPECT_EQ(scale.min, 2);
    EXPECT_EQ(scale.max, 12);

    // Records 5 and 6 invalid (value 1000).
    SetTrunkValues(7, {5, 6});
    // The simulator's values changed after the first fetch, so the graph must read them again
    // before they can show.
    Button(dlg.get(), graphid::Refresh)->click();
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    // The box is hidden while all records are valid; it appears, already checked, once a fetch
    // brings an invalid one.
    auto* invalid = Button(dlg.get(), graphid::GraphInvalid);
    EXPECT_FALSE(invalid->isHidden());
    EXPECT_TRUE(invalid->isChecked());
    EXPECT_EQ(Text(dlg.get(), graphid::FirstReadout + 4), "Invalid-1000");
    EXPECT_EQ(Text(dlg.get(), graphid::FirstReadout + 5), "Invalid-1000");
    EXPECT_EQ(Text(dlg.get(), graphid::FirstReadout + 6), "7");
    // Checked: the scale reaches 1000, so the line at value 7 sits near the bottom.
    EXPECT_NE(Pixel(view, 250, 166), QColor(0, 0, 200));
    // Records 5 and 6 (x 238 and 267) sit on the grid's top line at 1000: the
    // dashed segment between them lets the black grid show through its gaps;
    // the solid one from record 7 to 8 (x 296 to 325) on the bottom line does not.
    {
        const QImage image = view->grab().toImage();
        // Counts matching pixels from x1 to x2, both included, in one row of the single image
        // grabbed above.
        auto count = [&](int x1, int x2, int y, QColor colour) {
            int n = 0;
            for (int x = x1; x <= x2; ++x) n += image.pixelColor(x, y) == colour;
            return n;
        };
        // The range stays 3 pixels clear of the records at 238 and 267. Asking for more than 4
        // pixels of each colour shows that there are dashes and gaps without depending on where a
        // dash begins.
        EXPECT_GT(count(241, 264, 67, QColor(0, 0, 200)), 4);
        EXPECT_GT(count(241, 264, 67, QColor(Qt::black)), 4);
        // 299 to 322 is 322 - 299 + 1 = 24 pixels, so a single gap would fail this.
        EXPECT_EQ(count(299, 322, 265, QColor(0, 0, 200)), 24);
    }
    // Unchecked: record 4 joined straight to record 7 at the old height.
    invalid->click();
    EXPECT_FALSE(invalid->isChecked());
    EXPECT_EQ(Pixel(view, 250, 166), QColor(0, 0, 200));
    EXPECT_EQ(Pixel(view, 290, 166), QColor(0, 0, 200));
}

// Each series' legend dot stands beside its check box, level with it, in the
// series' colour, at the test's font and at twice it.
TEST_F(PmGraphTest, LegendDotsStandBesideTheirSeriesBoxes) {
    const QFont normal = QApplication::font();
    for (int factor : {1, 2}) {
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * factor);
        // Set before the dialog is built, so that its controls are laid out with this font.
        QApplication::setFont(font);
        auto dlg = Graph(Port(4), node::kPmDs3);
        ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
        ASSERT_EQ(VisibleSeries(dlg.get()), 11);
        for (int s = 1; s <= 11; ++s) {
            auto* box = Button(dlg.get(), graphid::FirstSeries + s - 1);
            const QColor colour = ToColour(dlg->Colour(s));
            const QImage image = box->grab().toImage();
            // Starts empty and grows to the bounding box of the pixels that match the series'
            // colour exactly; it stays empty if no dot is drawn.
            QRect dot;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == colour) dot |= QRect(x, y, 1, 1);
            const std::string where = "font x" + std::to_string(factor) + " series " + std::to_string(s);
            ASSERT_FALSE(dot.isEmpty()) << where;
            EXPECT_GE(dot.width(), 6) << where;
            EXPECT_LE(std::abs(dot.center().y() - box->height() / 2), 2) << where;
        }
        // The dialog goes before the next pass replaces the history it points to.
        dlg.reset();
    }
    // The font belongs to the whole application and would otherwise carry over into later tests.
    QApplication::setFont(normal);
}

TEST_F(PmGraphTest, FocusFollowsTheSelection) {
    auto dlg = Graph(Port(4), node::kPmDs3);
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
    // Selects series 3 and then series 1, which takes the focus as the latest. The second click on
    // series 1 deselects it, and the focus falls back to series 3, still selected.
    Button(dlg.get(), graphid::FirstSeries + 2)->click();
    Button(dlg.get(), graphid::FirstSeries)->click();
    EXPECT_EQ(dlg->FocusedSeries(), 1);
    Button(dlg.get(), graphid::FirstSeries)->click();
    EXPECT_EQ(dlg->FocusedSeries(), 3);
    EXPECT_EQ(dlg->Selected(), (std::list<int>{3}));
    auto* label = FindControl(dlg.get(), graphid::Label);
    EXPECT_EQ(Text(dlg.get(), graphid::Label), "SESCP-P");
    // The label is filled with the focused series' colour inside a black border, so one pixel is
    // taken from the inside and one from the corner.
    EXPECT_EQ(Pixel(label, 2, 2), QColor(0, 175, 0));
    EXPECT_EQ(Pixel(label, 0, 0), QColor(Qt::black));
}

TEST_F(PmGraphTest, LayoutKeepsEveryTextWhole) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 2);
    struct Case {
        int type;
        QFont font;
    };
    for (const Case& c : {Case{node::kPmDs3, normal}, Case{node::kPmQueueCongestion, normal}, Case{node::kPmDs3, large}}) {
        const int type = c.type;
        SCOPED_TRACE(type);
        QApplication::setFont(c.font);
        // The DS3 graph needs the DS3 card at position 4, the queue graph the card at position 6.
        auto dlg = Graph(Port(type == node::kPmDs3 ? 4 : 6), type);
        ASSERT_TRUE(WaitFor([&] { return !dlg->IsFetching(); }, kWait));
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            // Hidden controls, such as the boxes of unused series, are passed over, since their
            // size says nothing about the layout on screen.
            if (!w->isVisibleTo(dlg.get())) continue;
            const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                              qobject_cast<QLineEdit*>(w);
            if (!text) continue;
            // The size hint is the room the control needs for its text in the current font;
            // anything smaller would cut the text off.
            const QSize hint = w->sizeHint();
            EXPECT_GE(w->width(), hint.width()) << w->metaObject()->className() << " " << pages::ControlId(w);
            EXPECT_GE(w->height(), hint.height()) << w->metaObject()->className() << " " << pages::ControlId(w);
        }
        EXPECT_GE(dlg->width(), 640);
        EXPECT_TRUE(pages::ClippedWidgets(dlg.get()).empty());
        // The drawing fills the client area; no control covers the plot.
        auto* view = dlg->findChild<CPmGraphView*>();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->geometry(), dlg->rect());
        const node::PmRect p = node::PmGraphPlotArea({0, 0, view->width(), view->height()}).plot;
        // QRect counts pixels, so the extra 1 makes the rectangle include the column at left +
        // width and the row at top + height.
        const QRect plot(p.left, p.top, p.width + 1, p.height + 1);
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(dlg.get())) continue;
            // findChildren also returns nested widgets, whose own position is relative to their
            // parent, so each is mapped into the view before it is compared with the plot.
            const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
            EXPECT_FALSE(r.intersects(plot)) << w->metaObject()->className() << " " << pages::ControlId(w);
        }
        dlg.reset();
        QApplication::setFont(normal);
    }
}

}  // namespace
}  // namespace k71q::shell
