// The T1/E1, DS3/E3 and OC3/STM configuration, thresholds and trace data
// pages on the node's own objects, the request thread on k71q-sim: what
// they show by card type and port, what one Apply sends (the sim's request
// log and values) and their layout.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "node/UiHost.h"
#include "pages/EditText.h"
#include "pages/PageFactory.h"
#include "pages/TemplateLayout.h"
#include "pages/TracePage.h"
#include "pages/TrunkPages.h"
#include "testsupport/Process.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/SimProcess.h"

namespace k71q::pages {
namespace {

std::string E1(const std::string& rest) { return "1.3.6.1.4.1.1713.1.1.1." + rest; }

// Whether a request log line names exactly this OID.
bool Names(const std::string& line, const std::string& oid) {
    for (std::size_t at = line.find(" " + oid); at != std::string::npos; at = line.find(" " + oid, at + 1)) {
        const std::size_t end = at + 1 + oid.size();
        if (end == line.size() || line[end] == ' ') return true;
    }
    return false;
}

class TrunkPages : public PageTest {
protected:
    virtual std::vector<std::string> Scenarios() { return {"default.scn", "lines.scn"}; }

    void SetUp() override {
        StartNode(Scenarios());
        if (HasFatalFailure()) return;
        mcs = node::CSystem::GetSystem()->GetControlShelf();
    }
    // Control-shelf slot (3-20) or LCSn slot (1-25) of a card, its type set here. In the
    // card table's OIDs LCSn is shelf instance n.
    node::CPort* McsPort(int slot, int type, int number = 1) { return Port(mcs, slot - 3, type, number); }
    node::CPort* LcsPort(int shelf, int slot, int type, int number = 1) {
        return Port(node::CSystem::GetSystem()->GetLineShelf(shelf - 1), slot - 1, type, number);
    }
    // Applies and gives the one SET in the log (cleared first unless `keepLog`).
    std::string ApplyAndWait(QWidget* page, bool keepLog = false) {
        if (!keepLog) sim.ClearLog();
        Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !Sets().empty(); }, 20000));
        const auto sets = Sets();
        EXPECT_EQ(sets.size(), 1u);
        return sets.empty() ? std::string() : sets[0];
    }
    static bool Enabled(QWidget* page, int id) { return Ctl(page, id) && Ctl(page, id)->isEnabled(); }
    static bool Visible(QWidget* page, int id) { return Ctl(page, id) && Ctl(page, id)->isVisibleTo(page); }
    void WaitForInt(const std::string& oid, int value) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(oid) == value; }, 20000))
            << oid << " " << sim.Get(oid);
    }

    node::CControlShelf* mcs = nullptr;
};

// The STM node with its trunks' settings and traces.
class StmTrunkPages : public TrunkPages {
protected:
    std::vector<std::string> Scenarios() override { return {"stm.scn", "stm-trunks.scn"}; }
    void SetUp() override {
        TrunkPages::SetUp();
        if (HasFatalFailure()) return;
        mcs->SetType(node::kUnitEmcs);
    }
};

// --- DS1/E1 -------------------------------------------------------------------

TEST_F(StmTrunkPages, E1ImuxPortHasNoLineTypeAndNoCableLength) {
    auto* page = Open<CDs1LinePage>(McsPort(11, node::kCardMlae1), node::kDs1LinePage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "E1");
    for (int id : {1430, 1431, 1432}) EXPECT_FALSE(Enabled(page, id)) << id;
    for (int id : {1401, 1404, 1003}) EXPECT_FALSE(Visible(page, id)) << id;
    for (int id : {1434, 1435, 1399, 1400}) EXPECT_TRUE(Enabled(page, id)) << id;
}

TEST_F(TrunkPages, Ds1PagesLetEachPortSetOnlyItsOwnValues) {
    // LSMT1 of LCS3: its IMUX port sets ingress at the card's own OID, never egress.
    auto* imux = Open<CDs1LinePage>(LcsPort(3, 25, node::kCardLsmt1), node::kDs1LinePage);
    ASSERT_TRUE(imux);
    EXPECT_EQ(imux->Caption(), "DS1");
    EXPECT_FALSE(Enabled(imux, 1400));
    for (int id : {1399, 1430, 1431, 1434}) EXPECT_TRUE(Enabled(imux, id)) << id;
    EXPECT_FALSE(Visible(imux, 1401));
    Type(imux, 1399, "7");
    std::string set = ApplyAndWait(imux);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("3.1.1.34.3.25"))) << set;
    WaitForInt(E1("3.1.1.34.3.25"), 7);

    // A DS1 line of the MLAT1 at slot 10: the cable length only.
    auto* line = Open<CDs1LinePage>(McsPort(10, node::kCardMlat1, 2), node::kDs1LinePage);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Caption(), "DS1");
    for (int id : {1399, 1400, 1430, 1431, 1434, 1435, 1402, 1433, 1403, 1405}) EXPECT_FALSE(Enabled(line, id)) << id;
    EXPECT_TRUE(Visible(line, 1401) && Enabled(line, 1401));
    Type(line, 1401, "133");
    // Typed into greyed fields: still only what the port may set goes out.
    Type(line, 1399, "5");
    Type(line, 1400, "6");
    set = ApplyAndWait(line);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("4.2.5.1.1.1.1.58.102"))) << set;
    WaitForInt(E1("4.2.5.1.1.1.1.58.102"), 133);
}

// --- DS3/E3 -------------------------------------------------------------------

TEST_F(StmTrunkPages, E3PortOffersE3ChoicesAndTheTimingMarkerWithG804) {
    auto* page = Open<CDs3TrunkPage>(McsPort(15, node::kCardE3l), node::kDs3TrunkPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "E3");
    for (int id : {1069, 1072, 1071, 1073}) EXPECT_FALSE(Visible(page, id)) << id;
    EXPECT_EQ(Ctl<QAbstractButton>(page, 1074)->text(), "Direct Mapping G751");
    EXPECT_EQ(Ctl<QAbstractButton>(page, 1076)->text(), "PLCP G751");
    EXPECT_EQ(Ctl<QAbstractButton>(page, 1077)->text(), "Direct Mapping G804");
    for (int id : {1074, 1076, 1077}) EXPECT_TRUE(Visible(page, id)) << id;
    EXPECT_EQ(Ctl<QGroupBox>(page, 1003)->title(), "Receive Equalization");
    const std::pair<int, const char*> equalization[] = {{1102, "Low"}, {1105, "Med1"}, {1109, "Med2"}, {1103, "High"}};
    for (auto [id, text] : equalization) {
        EXPECT_TRUE(Visible(page, id)) << id;
        EXPECT_EQ(Ctl<QAbstractButton>(page, id)->text(), text);
    }
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1105)->isChecked());  // 12013 = 2
    // An MLA-family port: no PLCP timings; the E3L may choose UNI.
    EXPECT_FALSE(Enabled(page, 1104));
    EXPECT_FALSE(Enabled(page, 1106));
    EXPECT_TRUE(Enabled(page, 1108));
    // Line type 6: the Timing Marker group is grey; the receive marker shows the node's 2.
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1076)->isChecked());
    for (int id : {1006, 1007, 1008}) EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_TRUE(Ctl<QCheckBox>(page, 1110)->isChecked());
    EXPECT_FALSE(Enabled(page, 1110));

    Ctl<QAbstractButton>(page, 1077)->click();
    for (int id : {1006, 1007, 1008}) EXPECT_TRUE(Enabled(page, id)) << id;
    Ctl<QAbstractButton>(page, 1074)->click();
    EXPECT_FALSE(Enabled(page, 1007));
    Ctl<QAbstractButton>(page, 1077)->click();
    Ctl<QAbstractButton>(page, 1007)->click();
    std::string set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 2) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.44.151"))) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.1.151"))) << set;
    WaitForInt(E1("4.2.1.1.1.44.151"), 2);
    EXPECT_EQ(sim.IntValue(E1("4.2.1.1.1.1.151")), 5);

    // Unticked after the refresh: 1 goes back; the receive marker never goes.
    ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.45.151") + " i 1").empty());
    Reread(*page);
    EXPECT_TRUE(Enabled(page, 1007));
    EXPECT_TRUE(Ctl<QCheckBox>(page, 1007)->isChecked());
    Ctl<QAbstractButton>(page, 1007)->click();
    Ctl<QAbstractButton>(page, 1110)->setChecked(true);
    set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.44.151"))) << set;
    WaitForInt(E1("4.2.1.1.1.44.151"), 1);
}

TEST_F(StmTrunkPages, E3TimingMarkerGoesOnlyWhenItsBoxChanged) {
    for (int lineType : {5, 6}) {  // the box editable with G804, grey with any other
        SCOPED_TRACE(lineType);
        // 3 is neither "off" (1) nor "on" (2): the box shows it ticked and keeps it.
        ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.44.151") + " i 3").empty());
        ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.1.151") + " i " + std::to_string(lineType)).empty());
        auto* page = Open<CDs3TrunkPage>(McsPort(15, node::kCardE3l), node::kDs3TrunkPage);
        ASSERT_TRUE(page);
        EXPECT_TRUE(Ctl<QCheckBox>(page, 1007)->isChecked());
        EXPECT_EQ(Enabled(page, 1007), lineType == 5);
        const int hec = Ctl<QAbstractButton>(page, 1036)->isChecked() ? 1037 : 1036;
        Ctl<QAbstractButton>(page, hec)->click();
        const std::string set = ApplyAndWait(page);
        EXPECT_EQ(testsupport::OidCount(set), 1) << set;
        EXPECT_TRUE(Names(set, E1("4.2.1.1.1.7.151"))) << set;
        WaitForInt(E1("4.2.1.1.1.7.151"), hec == 1037 ? 2 : 1);
        EXPECT_EQ(sim.IntValue(E1("4.2.1.1.1.44.151")), 3);
    }
}

TEST_F(TrunkPages, Ds3PortsTakeTheirStarvationAndTimingRulesByCardType) {
    // DS3T at slot 7: no starvation cycles; the DS3 line types and build out.
    auto* ds3t = Open<CDs3TrunkPage>(McsPort(7, node::kCardDs3t), node::kDs3TrunkPage);
    ASSERT_TRUE(ds3t);
    EXPECT_EQ(ds3t->Caption(), "DS3T");
    for (int id : {1399, 1400, 1401, 1402, 1403, 1108}) EXPECT_FALSE(Enabled(ds3t, id)) << id;
    for (int id : {1069, 1072, 1071, 1073, 1102, 1105}) EXPECT_TRUE(Visible(ds3t, id)) << id;
    for (int id : {1077, 1076, 1074, 1109, 1103, 1006, 1007, 1009}) EXPECT_FALSE(Visible(ds3t, id)) << id;
    EXPECT_EQ(Ctl<QGroupBox>(ds3t, 1003)->title(), "Line Build Out");
    EXPECT_EQ(Ctl<QAbstractButton>(ds3t, 1105)->text(), "High");
    EXPECT_TRUE(Enabled(ds3t, 1104) && Enabled(ds3t, 1106));

    // DS3T2 at slot 8: only egress grey; its settings live in the active
    // trunk's row 211, its ingress at its own card's OID.
    auto* ds3t2 = Open<CDs3TrunkPage>(McsPort(8, node::kCardDs3t2), node::kDs3TrunkPage);
    ASSERT_TRUE(ds3t2);
    EXPECT_TRUE(Enabled(ds3t2, 1399));
    EXPECT_FALSE(Enabled(ds3t2, 1400));
    Ctl<QAbstractButton>(ds3t2, 1101)->click();
    Type(ds3t2, 1399, "12");
    std::string set = ApplyAndWait(ds3t2);
    EXPECT_EQ(testsupport::OidCount(set), 2) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.4.211"))) << set;
    EXPECT_TRUE(Names(set, E1("3.1.1.34.0.8"))) << set;
    WaitForInt(E1("4.2.1.1.1.4.211"), 2);
    EXPECT_EQ(sim.IntValue(E1("3.1.1.34.0.8")), 12);

    // LSMT3 of LCS1: egress is never sent, even when its edit differs.
    auto* lsmt3 = Open<CDs3TrunkPage>(LcsPort(1, 25, node::kCardLsmt3), node::kDs3TrunkPage);
    ASSERT_TRUE(lsmt3);
    EXPECT_FALSE(Enabled(lsmt3, 1400));
    Type(lsmt3, 1399, "3");
    Type(lsmt3, 1400, "4");
    set = ApplyAndWait(lsmt3);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("3.1.1.34.1.25"))) << set;

    // MLAT3 (MLA family): the PLCP timings are grey.
    auto* mlat3 = Open<CDs3TrunkPage>(McsPort(12, node::kCardMlat3), node::kDs3TrunkPage);
    ASSERT_TRUE(mlat3);
    EXPECT_FALSE(Enabled(mlat3, 1104));
    EXPECT_FALSE(Enabled(mlat3, 1106));
    EXPECT_TRUE(Enabled(mlat3, 1100) && Enabled(mlat3, 1101) && Enabled(mlat3, 1400));

    // MLAE3 with both timing markers 0 on the node: anything but 1 ("off") shows ticked.
    auto* mlae3 = Open<CDs3TrunkPage>(McsPort(13, node::kCardMlae3), node::kDs3TrunkPage);
    ASSERT_TRUE(mlae3);
    EXPECT_TRUE(Ctl<QCheckBox>(mlae3, 1007)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(mlae3, 1110)->isChecked());
}

// --- OC3/STM ------------------------------------------------------------------

TEST_F(StmTrunkPages, StmTrunkSendsTheFacilityTypeButNoStarvationOrReceivedByte) {
    auto* page = Open<COc3ConfigPage>(McsPort(7, node::kCardOc3t), node::kOc3ConfigPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "STM");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1328)->title(), "Path RDI");
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1104)->isChecked());
    for (int id : {1399, 1400, 1402, 1403, 1107, 1041, 1042, 1270}) EXPECT_FALSE(Enabled(page, id)) << id;
    for (int id : {1040, 1273, 1274, 1051}) EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_TRUE(Ctl<QLineEdit>(page, 1052)->isReadOnly());
    Ctl<QAbstractButton>(page, 1105)->click();
    EXPECT_EQ(Ctl<QGroupBox>(page, 1328)->title(), "Path RDI");  // follows at the next refresh
    Type(page, 1399, "5");
    Type(page, 1400, "6");
    Type(page, 1052, "77");
    const std::string set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.1.1.1.71"))) << set;
    WaitForInt(E1("4.2.6.1.1.1.71"), 2);
    Reread(*page);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1328)->title(), "HP RDI");
}

TEST_F(StmTrunkPages, OtherPortsOfTheStmNodeLoseTheirTrunkSettings) {
    // An MLA port: RDI mode, TIM and S1 transmit grey; no signal-fail rate.
    node::CPort* mla = McsPort(9, node::kCardMla);
    auto* config = Open<COc3ConfigPage>(mla, node::kOc3ConfigPage);
    ASSERT_TRUE(config);
    for (int id : {1040, 1041, 1042, 1240, 1273, 1274, 1354, 1051, 1399, 1400}) EXPECT_FALSE(Enabled(config, id)) << id;
    for (int id : {1104, 1105, 1038, 1039, 1271, 1272, 1268}) EXPECT_TRUE(Enabled(config, id)) << id;
    auto* thresholds = Open<COc3ThresholdsPage>(mla, node::kOc3ThresholdsPage);
    ASSERT_TRUE(thresholds);
    EXPECT_EQ(thresholds->Caption(), "STM Thresholds");
    EXPECT_FALSE(Visible(thresholds, 1051));
    EXPECT_FALSE(Visible(thresholds, 1005));

    // Column headers by facility type: SDH on slot 8, SONET on slot 7.
    auto* sdh = Open<COc3ThresholdsPage>(McsPort(8, node::kCardOc3t), node::kOc3ThresholdsPage);
    ASSERT_TRUE(sdh);
    EXPECT_EQ(Ctl<QLabel>(sdh, 1326)->text(), "RS");
    EXPECT_EQ(Ctl<QLabel>(sdh, 1328)->text(), "MS");
    EXPECT_EQ(Ctl<QLabel>(sdh, 1327)->text(), "HP");
    EXPECT_TRUE(Visible(sdh, 1051));
    auto* sonet = Open<COc3ThresholdsPage>(McsPort(7, node::kCardOc3t), node::kOc3ThresholdsPage);
    ASSERT_TRUE(sonet);
    EXPECT_EQ(Ctl<QLabel>(sonet, 1326)->text(), "Section");
    EXPECT_EQ(Ctl<QLabel>(sonet, 1328)->text(), "Line");
    EXPECT_EQ(Ctl<QLabel>(sonet, 1327)->text(), "Path");
}

TEST_F(TrunkPages, Oc3PortsSendWhatTheirCardTypeAllows) {
    // OC3T2 at slot 7: ingress goes, egress never.
    auto* oc3t2 = Open<COc3ConfigPage>(McsPort(7, node::kCardOc3t2), node::kOc3ConfigPage);
    ASSERT_TRUE(oc3t2);
    EXPECT_EQ(oc3t2->Caption(), "OC3T");
    EXPECT_TRUE(Enabled(oc3t2, 1399));
    EXPECT_FALSE(Enabled(oc3t2, 1400));
    Type(oc3t2, 1399, "3");
    Type(oc3t2, 1400, "4");
    std::string set = ApplyAndWait(oc3t2);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("3.1.1.34.0.7"))) << set;

    // OC3L at slot 14: may choose UNI; its thresholds never send 13007.
    node::CPort* oc3l = McsPort(14, node::kCardOc3l);
    auto* config = Open<COc3ConfigPage>(oc3l, node::kOc3ConfigPage);
    ASSERT_TRUE(config);
    EXPECT_TRUE(Enabled(config, 1107));
    auto* thresholds = Open<COc3ThresholdsPage>(oc3l, node::kOc3ThresholdsPage);
    ASSERT_TRUE(thresholds);
    EXPECT_EQ(thresholds->Caption(), "OC3 Thresholds");
    Type(thresholds, 1051, "5");
    Type(thresholds, 1052, "6");
    Type(thresholds, 1074, "9");
    set = ApplyAndWait(thresholds);
    EXPECT_EQ(testsupport::OidCount(set), 2) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.2.1.1.141"))) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.1.1.8.141"))) << set;
    WaitForInt(E1("4.2.6.1.1.8.141"), 6);
}

// --- DS3/E3 thresholds ---------------------------------------------------------

TEST_F(TrunkPages, Ds3ThresholdsSendOnlyTheEditableCells) {
    // A read-only cell that reads back as no unsigned number (SESCP-P 15 Min).
    ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.14.211") + " i -1").empty());
    auto* page = Open<CDs3ThresholdsPage>(McsPort(7, node::kCardDs3t), node::kDs3ThresholdsPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "DS3 Thresholds");
    for (int id : {1000, 1001, 1002, 1062, 1063, 1064, 1065, 1066, 1067, 1055, 1005})
        EXPECT_FALSE(Visible(page, id)) << id;
    int rows = 0;
    for (int id : {1140, 1143, 1144, 1145, 1058, 1142, 1152, 1051, 1146, 1056, 1060}) rows += Visible(page, id);
    EXPECT_EQ(rows, 11);
    EXPECT_TRUE(Ctl<QLineEdit>(page, 1143)->isReadOnly());
    EXPECT_FALSE(Ctl<QLineEdit>(page, 1052)->isReadOnly());

    // Typed and applied without leaving the field; a read-only cell that
    // the node changed meanwhile (and one typed into) stays out of the SET.
    Type(page, 1052, "77");
    ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.24.211") + " i 99").empty());
    Reread(*page);
    EXPECT_EQ(Ctl<QLineEdit>(page, 1148)->text(), "0");  // dirty: not shown again
    Type(page, 1143, "55");
    const std::string set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.31.211"))) << set;
    WaitForInt(E1("4.2.1.1.1.31.211"), 77);
    EXPECT_EQ(sim.IntValue(E1("4.2.1.1.1.24.211")), 99);
    EXPECT_EQ(sim.IntValue(E1("4.2.1.1.1.13.211")), 0);
    EXPECT_TRUE(boxes.empty());

    // An E3 port shows all fourteen rows.
    auto* e3 = Open<CDs3ThresholdsPage>(McsPort(13, node::kCardMlae3), node::kDs3ThresholdsPage);
    ASSERT_TRUE(e3);
    EXPECT_EQ(e3->Caption(), "E3 Thresholds");
    for (int id : {1000, 1001, 1002, 1062, 1063, 1064, 1065, 1066, 1067}) EXPECT_TRUE(Visible(e3, id)) << id;
    EXPECT_TRUE(Ctl<QLineEdit>(e3, 1064)->isReadOnly());
}

// --- Trace data ----------------------------------------------------------------

TEST(TraceForms, CrLfFormIsExactlyTheSize) {
    const struct {
        std::string text;
        int size;
        std::string form;
    } cases[] = {
        {"abc", 16, "abc" + std::string(11, ' ') + "\n\r"},
        {"abcdefghijklmnopqrst", 16, "abcdefghijklmn\n\r"},  // cut first, then the ending
        {"", 2, "\n\r"},
        {"xy", 1, "x"},
        {std::string("\xE9\n\r", 3), 3, std::string("\xE9\n\r", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(CTraceDataPage::CrLfForm(c.text, c.size), c.form) << c.text;

    const struct {
        const char* text;
        bool valid;
        int size;
    } sizes[] = {{"16", true, 16}, {" 64 ", true, 64}, {"1", true, 1},      {"0", false, 0},
                 {"65", false, 0}, {"100000", false, 0}, {"-3", false, 0}, {"1.5", false, 0},
                 {"abc", false, 0}, {"", false, 0}};
    for (const auto& s : sizes) {
        int size = -7;
        EXPECT_EQ(CTraceDataPage::ParseSize(s.text, size), s.valid) << s.text;
        EXPECT_EQ(size, s.valid ? s.size : -7) << s.text;
    }
}

TEST_F(StmTrunkPages, TraceTextsTravelAsBytesInTheirSize) {
    auto* page = Open<CTraceDataPage>(McsPort(7, node::kCardOc3t), node::kTraceDataPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "Trace Data");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1326)->title(), "Section");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1327)->title(), "Path");
    EXPECT_EQ(Ctl<QComboBox>(page, 1283)->currentText(), "16");
    // The node's 16 bytes ending LF CR: box ticked, the ending shown as blanks.
    EXPECT_TRUE(Ctl<QCheckBox>(page, 1102)->isChecked());
    EXPECT_EQ(Ctl<QLineEdit>(page, 1174)->text(), "K71Q-TRUNK-A    ");
    // The received bytes come back as they are, above 127 included.
    EXPECT_EQ(Ctl<QLineEdit>(page, 1285)->text(), QString::fromLatin1("K71Q\xE9\r\n"));
    EXPECT_FALSE(Ctl<QCheckBox>(page, 1103)->isChecked());
    EXPECT_FALSE(Enabled(page, 1103));
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1287)->isChecked());
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1288)->isChecked());

    // CR/LF ticked with size 16: 14 characters fit.
    auto* transmit = Ctl<QLineEdit>(page, 1284);
    Ctl<QAbstractButton>(page, 1101)->click();
    EXPECT_TRUE(page->IsDirty());
    transmit->clear();
    QTest::keyClicks(transmit, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(transmit->text(), "abcdefghijklmn");
    transmit->setText("abc");

    // A size that is no whole number from 1 to 64: a message and nothing sent.
    Ctl<QComboBox>(page, 1290)->setEditText("100000");
    sim.ClearLog();
    Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CTraceDataPage::kBadSize);
    EXPECT_TRUE(page->IsDirty());

    auto* path = Ctl<QComboBox>(page, 1290);
    path->setCurrentIndex(1);
    emit path->activated(1);
    const std::string set = ApplyAndWait(page, true);
    EXPECT_EQ(testsupport::OidCount(set), 2) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.3.1.1.4.71"))) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.3.2.1.2.71"))) << set;
    WaitForInt(E1("4.2.6.3.2.1.2.71"), 64);
    EXPECT_NE(sim.Get(E1("4.2.6.3.1.1.4.71")).find("\"abc           \\x0a\\x0d\""), std::string::npos)
        << sim.Get(E1("4.2.6.3.1.1.4.71"));
    // As net-snmp reads it back.
    auto argv = testsupport::SnmpArgs("snmpget", "kestra", sim.SnmpPort());
    argv.insert(argv.begin() + 1, "-Ox");
    argv.push_back(E1("4.2.6.3.1.1.4.71"));
    const auto got = testsupport::RunTool(argv, std::chrono::seconds(20),
                                         {"MIBS=", "MIBDIRS=/dev/null", "SNMPCONFPATH=/dev/null"});
    EXPECT_NE(got.out.find("61 62 63 20 20 20 20 20 20 20 20 20 20 20 0A 0D"), std::string::npos) << got.out << got.err;
    // The Path edits take the new size at the refresh.
    Reread(*page);
    auto* pathTransmit = Ctl<QLineEdit>(page, 1291);
    pathTransmit->clear();
    QTest::keyClicks(pathTransmit, QString(70, QChar('p')));
    EXPECT_EQ(pathTransmit->text().size(), 64);
}

TEST_F(StmTrunkPages, TraceTextLongerThanItsLimitIsKeptWhole) {
    const std::string transmit = E1("4.2.6.3.1.1.4.71");
    ASSERT_TRUE(sim.Command("set " + transmit + " s \"ABCDEFGHIJKLMNOPQRSTUVWX\"").empty());
    auto* page = Open<CTraceDataPage>(McsPort(7, node::kCardOc3t), node::kTraceDataPage);
    ASSERT_TRUE(page);
    auto* edit = Ctl<QLineEdit>(page, 1284);
    EXPECT_EQ(edit->text(), "ABCDEFGHIJKLMNOPQRSTUVWX");
    QTest::keyClicks(edit, "Y");
    EXPECT_EQ(edit->text().size(), 24);
    // Another field's change leaves the long text alone.
    Ctl<QAbstractButton>(page, 1289)->click();  // Path Enable
    const std::string set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 1) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.3.2.1.1.71"))) << set;
    WaitForInt(E1("4.2.6.3.2.1.1.71"), 1);
    EXPECT_NE(sim.Get(transmit).find("\"ABCDEFGHIJKLMNOPQRSTUVWX\""), std::string::npos);
}

// The longest text the trace edit would take now (its typing limit, or the
// longer text it already holds).
int Takes(QLineEdit* edit) { return std::max(TypingLimit(edit), static_cast<int>(edit->text().size())); }

TEST_F(StmTrunkPages, TraceSizeTypedAloneIsAChangeThatApplySends) {
    auto* page = Open<CTraceDataPage>(McsPort(7, node::kCardOc3t), node::kTraceDataPage);
    ASSERT_TRUE(page);
    auto* size = Ctl<QComboBox>(page, 1283);
    auto* transmit = Ctl<QLineEdit>(page, 1284);
    auto* expected = Ctl<QLineEdit>(page, 1174);
    ASSERT_EQ(size->currentText().toStdString(), "16");
    ASSERT_FALSE(page->IsDirty());
    // The transmit text "K71Q-A" without CR/LF takes 16; the expected one
    // with CR/LF takes 14 but keeps the 16 it shows.
    const std::string transmitText = transmit->text().toStdString(), expectedText = expected->text().toStdString();
    ASSERT_EQ(Takes(transmit), 16);
    ASSERT_EQ(Takes(expected), 16);

    QWidget* window = page->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    size->setFocus();
    ASSERT_TRUE(size->hasFocus());
    size->lineEdit()->selectAll();
    // Digit by digit: a change at once, while the texts wait for the whole size.
    for (const char* digit : {"3", "2"}) {
        SCOPED_TRACE(digit);
        QTest::keyClicks(size, digit);
        EXPECT_TRUE(page->IsDirty());
        EXPECT_TRUE(Enabled(page, kIdApplyChanges));
        EXPECT_EQ(transmit->text().toStdString(), transmitText);
        EXPECT_EQ(expected->text().toStdString(), expectedText);
        EXPECT_EQ(Takes(transmit), 16);
        EXPECT_EQ(Takes(expected), 16);
    }
    ASSERT_EQ(size->currentText().toStdString(), "32");
    Reread(*page);
    EXPECT_EQ(size->currentText().toStdString(), "32");
    EXPECT_TRUE(Enabled(page, kIdApplyChanges));

    // Leaving the combo frames the texts to the new size, cutting nothing.
    transmit->setFocus();
    ASSERT_FALSE(size->hasFocus());
    EXPECT_EQ(Takes(transmit), 32);
    EXPECT_EQ(Takes(expected), 30);
    EXPECT_EQ(transmit->text().toStdString(), transmitText);
    EXPECT_EQ(expected->text().toStdString(), expectedText);

    const std::string set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 2) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.3.1.1.2.71"))) << set;
    EXPECT_TRUE(Names(set, E1("4.2.6.3.1.1.3.71"))) << set;
    WaitForInt(E1("4.2.6.3.1.1.2.71"), 32);
    EXPECT_NE(sim.Get(E1("4.2.6.3.1.1.3.71")).find("\"K71Q-TRUNK-A" + std::string(18, ' ') + "\\x0a\\x0d\""),
              std::string::npos)
        << sim.Get(E1("4.2.6.3.1.1.3.71"));

    // What is typed is what goes, in either size box: no completion from the
    // list ("6" is not "64"), and a size that is no number is refused.
    const struct {
        int combo;
        const char* typed;
        std::string oid;
        int sent;  // 0: refused
    } typed[] = {
        {1283, "6", E1("4.2.6.3.1.1.2.71"), 6},
        {1290, "24", E1("4.2.6.3.2.1.2.71"), 24},
        {1283, "3x", E1("4.2.6.3.1.1.2.71"), 0},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.typed);
        Reread(*page);
        ASSERT_FALSE(page->IsDirty());
        auto* combo = Ctl<QComboBox>(page, c.combo);
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo, c.typed);
        transmit->setFocus();
        EXPECT_TRUE(page->IsDirty());
        if (c.sent != 0) {
            ApplyAndWait(page);
            WaitForInt(c.oid, c.sent);
            continue;
        }
        const int before = sim.IntValue(c.oid);
        sim.ClearLog();
        boxes.clear();
        Ctl<QAbstractButton>(page, kIdApplyChanges)->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], CTraceDataPage::kBadSize);
        EXPECT_TRUE(Sets().empty());
        EXPECT_EQ(sim.IntValue(c.oid), before);
    }
}

TEST_F(StmTrunkPages, E3TrailFollowsTheLineType) {
    node::CPort* port = McsPort(15, node::kCardE3l);
    auto* page = Open<CTraceDataPage>(port, node::kTraceDataPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1326)->title(), "Trail");
    EXPECT_FALSE(Visible(page, 1327));
    EXPECT_EQ(Ctl<QComboBox>(page, 1283)->currentText(), "15");
    EXPECT_FALSE(Enabled(page, 1283));
    EXPECT_EQ(Ctl<QLineEdit>(page, 1284)->text(), "E3-TRAIL");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1174)->text(), "E3-EXPECTED");
    for (int id : {1287, 1286, 1284, 1174, 1101, 1102}) EXPECT_FALSE(Enabled(page, id)) << id;

    // With "Direct Mapping G804" on the node the trail may be set.
    ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.1.151") + " i 5").empty());
    Reread(*page);
    for (int id : {1287, 1286, 1284, 1174, 1101, 1102}) EXPECT_TRUE(Enabled(page, id)) << id;
    Ctl<QAbstractButton>(page, 1102)->click();
    Ctl<QAbstractButton>(page, 1286)->click();
    const std::string set = ApplyAndWait(page);
    EXPECT_EQ(testsupport::OidCount(set), 2) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.46.151"))) << set;
    EXPECT_TRUE(Names(set, E1("4.2.1.1.1.47.151"))) << set;
    WaitForInt(E1("4.2.1.1.1.46.151"), 2);
    EXPECT_NE(sim.Get(E1("4.2.1.1.1.47.151")).find("\"E3-EXPECTED  \\x0a\\x0d\""), std::string::npos)
        << sim.Get(E1("4.2.1.1.1.47.151"));

    // Another line type on the node greys the trail also while an edit is unapplied.
    Reread(*page);
    ASSERT_TRUE(Enabled(page, 1284));
    Ctl<QLineEdit>(page, 1284)->setText("E3-NEW");
    ASSERT_TRUE(page->IsDirty());
    ASSERT_TRUE(sim.Command("set " + E1("4.2.1.1.1.1.151") + " i 6").empty());
    Reread(*page);
    for (int id : {1287, 1286, 1284, 1174, 1101, 1102}) EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_EQ(Ctl<QLineEdit>(page, 1284)->text(), "E3-NEW");
}

// --- Layout ------------------------------------------------------------------------

TEST_F(StmTrunkPages, LayoutKeepsEveryTextWhole) {
    auto check = [](CObjectPage* page) { CheckLayout(page); };
    node::CPort* e3 = McsPort(15, node::kCardE3l);
    node::CPort* stm = McsPort(7, node::kCardOc3t);
    check(Open<CDs1LinePage>(McsPort(11, node::kCardMlae1, 2), node::kDs1LinePage));
    check(Open<CDs3TrunkPage>(e3, node::kDs3TrunkPage));
    check(Open<CDs3ThresholdsPage>(e3, node::kDs3ThresholdsPage));
    check(Open<CTraceDataPage>(e3, node::kTraceDataPage));
    check(Open<COc3ConfigPage>(stm, node::kOc3ConfigPage));
    check(Open<COc3ThresholdsPage>(stm, node::kOc3ThresholdsPage));
    check(Open<CTraceDataPage>(stm, node::kTraceDataPage));
}

}  // namespace
}  // namespace k71q::pages
