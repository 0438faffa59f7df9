// Provisioning and actuals objects against k71q-sim: what one refresh asks
// for, that actuals are read only while a page is attached, the 14028 copy
// into the port's colour and what an object does once its port is gone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PageSink.h"
#include "SimFixture.h"
#include "node/Actuals.h"
#include "node/Card.h"
#include "node/NodeObjects.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Provisioning.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/UiHost.h"

namespace k71q::node::testing {
namespace {

// Runs provisioning and actuals objects against the simulator and judges them mainly by the
// requests in its log. A test gets a port by setting its card's type, lets the port add its pages
// so that the provisioning object exists, clears the log, refreshes, and then compares the sizes
// and OIDs of the GETs. Calling Refresh on an object reads before it returns, while attaching a
// page only queues a read, so those tests have to wait. The installed system and the MIB version
// are shared by all tests, so the fixture sets them up and puts them back each time.
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";
std::string E1(const std::string& rest) { return kE1 + "." + rest; }

// The OIDs of one logged request.
std::vector<std::string> Oids(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    // Words that do not start like an OID, such as the request type or values, are passed over.
    while (in >> word)
        if (word.rfind("1.3.6.", 0) == 0) out.push_back(word);
    return out;
}

class Provisioning : public SimFixture {
protected:
    // The racks lack some card types: the overlay adds them.
    virtual std::vector<std::string> Scenarios() { return {"default.scn", "lines.scn"}; }
    // Must match the scenario's node, since the version decides which columns a table asks for.
    virtual int MibVersion() { return 600; }
    std::vector<std::string> SimArgs() override {
        std::vector<std::string> args;
        for (const auto& s : Scenarios()) {
            args.push_back("--scenario");
            // The name is appended without a separator, so ScenarioDir() has to end in one.
            args.push_back(testsupport::ScenarioDir() + s);
        }
        return args;
    }
    void SetUp() override {
        SimFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it must be checked
        // here before more is built on it.
        if (HasFatalFailure()) return;
        CSystem::InstallSystem(MakeObject<CSystem>());
        SetMibVersion(MibVersion());
        // Started last, so that the thread finds the system installed and the version set.
        StartThread();
    }
    void TearDown() override {
        // The base fixture is taken down while the system is still installed. Resetting the
        // version keeps the 400 of one test class out of the next test.
        SimFixture::TearDown();
        CSystem::InstallSystem(nullptr);
        SetMibVersion(kInitialMibVersion);
    }
    // Shelf 1 is the control shelf and line shelves follow from 2, so 5 means GetLineShelf(3).
    // Numbers below 1 are not valid.
    CShelf* Shelf(int number) {
        CSystem* node = CSystem::GetSystem();
        return number == 1 ? static_cast<CShelf*>(node->GetControlShelf())
                           : static_cast<CShelf*>(node->GetLineShelf(number - 2));
    }
    CPort* Port(int shelf, int position, int type, int port = 1) {
        CCard* card = Shelf(shelf)->GetCard(position);
        EXPECT_NE(card, nullptr);
        if (!card) return nullptr;
        // The type comes first because setting it makes the card's ports anew; a port fetched
        // earlier would be gone.
        card->SetType(type);
        return card->GetPort(port);
    }
    // The port's provisioning, made as its window makes it.
    CInterfaceProvisioning* Prov(CPort* port) {
        // AddPages is called for its side effect and the pages are dropped. The pointer returned
        // is not counted, so a test that outlives the port must take a Ref. It is null if the port
        // has another kind of provisioning.
        Sink sink;
        port->AddPages(sink);
        return dynamic_cast<CInterfaceProvisioning*>(port->Provisioning().get());
    }
    std::vector<std::vector<std::string>> Gets() {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : LogLinesOfType(sim.Log(), "get")) out.push_back(Oids(line));
        return out;
    }
    // Sizes of the GETs; the request engine follows a read of a multiple
    // of 40 with an empty GET, which names nothing and is left out here.
    static std::vector<std::size_t> Sizes(const std::vector<std::vector<std::string>>& gets) {
        std::vector<std::size_t> out;
        // Because empty GETs are dropped here but kept by Gets(), positions in the two lists can
        // differ.
        for (const auto& g : gets)
            if (!g.empty()) out.push_back(g.size());
        return out;
    }
    static bool Names(const std::vector<std::string>& oids, const std::string& oid) {
        for (const auto& o : oids)
            if (o == oid) return true;
        return false;
    }
    static bool UnderAny(const std::vector<std::vector<std::string>>& gets, const std::vector<std::string>& prefixes) {
        for (const auto& g : gets)
            for (const auto& oid : g)
                for (const auto& p : prefixes)
                    if (oid.rfind(p, 0) == 0) return true;
        return false;
    }
};

class ProvisioningDefaultRack : public Provisioning {
protected:
    std::vector<std::string> Scenarios() override { return {"default.scn"}; }
};

class ProvisioningVersion4 : public Provisioning {
protected:
    std::vector<std::string> Scenarios() override { return {"version-4.0.scn"}; }
    int MibVersion() override { return 400; }
};

TEST_F(ProvisioningDefaultRack, TrunkReadsThroughTheActiveTrunkAndTheCardColumns) {
    CPort* trunk = Port(1, 4, kCardDs3t);
    ASSERT_NE(trunk, nullptr);
    CInterfaceProvisioning* prov = Prov(trunk);
    ASSERT_NE(prov, nullptr);
    sim.ClearLog();
    EXPECT_EQ(prov->Refresh(), 0);
    auto gets = Gets();
    // Port and card values share one GET although their indexes differ: 211 for the port, 0.7 for
    // the card.
    ASSERT_EQ(Sizes(gets), std::vector<std::size_t>{36});
    EXPECT_TRUE(Names(gets[0], E1("4.2.1.1.1.1.211")));   // 12001
    EXPECT_TRUE(Names(gets[0], E1("3.1.1.34.0.7")));      // 10019 on the card
    EXPECT_TRUE(Names(gets[0], E1("3.1.1.33.0.7")));      // 10020
    EXPECT_EQ(prov->AnsweredCount(), 36);
    EXPECT_TRUE(Errors().empty());
    // An LSM port reads the OC3 table of its own slot.
    CPort* lsm = Port(2, 24, kCardLsm);
    ASSERT_NE(lsm, nullptr);
    CInterfaceProvisioning* lsmProv = Prov(lsm);
    sim.ClearLog();
    EXPECT_EQ(lsmProv->Refresh(), 0);
    gets = Gets();
    ASSERT_EQ(Sizes(gets), std::vector<std::size_t>{31});
    // The index 1251 is built like 1031 for slot 3 port 1: position 24 counts from 0, so it is
    // slot 25, port 1.
    EXPECT_TRUE(Names(gets[0], E1("4.2.6.1.1.1.1251")));  // 13001
}

// Every port type reads its whole table in GETs of at most 40, and the
// node has every variable of it.
TEST_F(Provisioning, EachPortTypeReadsItsTableAndTheNodeAnswersAll) {
    // The expected sizes add up to the table: DMT4F has 40 + 40 + 5 = 85 variables. On the IMUX
    // cards port 1 has a shorter table of 19, while the other ports have 40.
    struct Case {
        const char* what;
        int shelf, position, type, port;
        std::vector<std::size_t> gets;
    };
    const std::vector<Case> cases = {
        {"MLAE1 IMUX", 1, 8, kCardMlae1, 1, {19}},
        {"MLAE1 E1", 1, 8, kCardMlae1, 2, {40}},
        {"MLAT1 DS1", 1, 7, kCardMlat1, 5, {40}},
        {"DMT4F", 2, 6, kCardDmt4f, 1, {40, 40, 5}},
        {"DMT4", 2, 2, kCardDmt4, 4, {40, 33}},
        {"CAP4", 2, 5, kCardCap4, 2, {40, 15}},
        {"SDSL", 2, 3, kCardSdsl, 8, {38}},
        {"IDSL", 2, 4, kCardIdsl, 1, {20}},
        {"MLA", 1, 6, kCardMla, 1, {31}},
        {"OC3L", 1, 11, kCardOc3l, 1, {31}},
        {"OC3T2 trunk", 1, 4, kCardOc3t2, 1, {40, 4}},
        {"DS3T2", 1, 5, kCardDs3t2, 1, {36}},
        {"DS3L", 1, 12, kCardDs3l, 1, {36}},
        {"MLAT3", 1, 9, kCardMlat3, 1, {36}},
        {"MLAE3", 1, 10, kCardMlae3, 1, {40, 9}},
        {"LSMT3", 2, 24, kCardLsmt3, 1, {36}},
        {"LSME3", 3, 24, kCardLsme3, 1, {40, 9}},
        {"LSMT1 DS1", 4, 24, kCardLsmt1, 3, {40}},
        {"LSME1 IMUX", 5, 24, kCardLsme1, 1, {19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPort* port = Port(c.shelf, c.position, c.type, c.port);
        ASSERT_NE(port, nullptr);
        CInterfaceProvisioning* prov = Prov(port);
        ASSERT_NE(prov, nullptr);
        sim.ClearLog();
        EXPECT_EQ(prov->Refresh(), 0);
        EXPECT_EQ(Sizes(Gets()), c.gets);
        EXPECT_EQ(prov->AnsweredCount(), prov->GetValueCount());
        // With a page attached the actuals are read first, and the node has them all too.
        auto* sdsl = dynamic_cast<CSdslProvisioning*>(prov);
        // Only tables of this class hand out actuals here. Refreshing the actuals directly reads
        // them with no page attached; the attachment matters only to the port's refresh.
        if (!sdsl) continue;
        Ref<CPortActuals> actuals(dynamic_cast<CPortActuals*>(sdsl->Actuals().get()));
        ASSERT_TRUE(actuals);
        EXPECT_EQ(actuals->Refresh(), 0);
        EXPECT_TRUE(actuals->HasValues());
        EXPECT_EQ(actuals->AnsweredCount(), actuals->GetValueCount());
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ProvisioningVersion4, SdslPortLeavesOutItsNewerColumns) {
    CPort* port = Port(2, 3, kCardSdsl);
    ASSERT_NE(port, nullptr);
    CInterfaceProvisioning* prov = Prov(port);
    ASSERT_NE(prov, nullptr);
    sim.ClearLog();
    EXPECT_EQ(prov->Refresh(), 0);
    auto gets = Gets();
    // Version 600 reads 38 variables for this card type. The two columns checked below, 1 and 45,
    // account for the difference.
    EXPECT_EQ(Sizes(gets), std::vector<std::size_t>{36});
    EXPECT_FALSE(UnderAny(gets, {E1("4.2.5.1.1.1.1.1.1041"), E1("4.2.5.1.1.1.1.45.1041")}));
}

TEST_F(Provisioning, ActualsAreReadOnlyWhileAPageIsAttached) {
    CPort* sdslPort = Port(2, 3, kCardSdsl);
    CPort* dmt = Port(2, 2, kCardDmt4);
    ASSERT_TRUE(sdslPort && dmt);
    // The result is not needed, but without the object the port's refresh would have no
    // provisioning to read.
    Prov(sdslPort);
    auto* prov = dynamic_cast<CSdslProvisioning*>(Prov(dmt));
    ASSERT_NE(prov, nullptr);
    const std::vector<std::string> actualsTables = {E1("4.2.5.1.2."), E1("4.2.5.1.3."), E1("4.2.5.1.4."),
                                                    E1("4.2.5.1.6."), E1("4.2.5.1.7.")};
    sim.ClearLog();
    EXPECT_EQ(sdslPort->Refresh(), 0);
    EXPECT_EQ(dmt->Refresh(), 0);
    EXPECT_FALSE(UnderAny(Gets(), actualsTables));

    // The first attachment queues the port's refresh: actuals (40 + 17) before the provisioning (40 + 33).
    Ref<CPortActuals> actuals(dynamic_cast<CPortActuals*>(prov->Actuals().get()));
    ASSERT_TRUE(actuals);
    sim.ClearLog();
    actuals->AttachCount(true);
    EXPECT_EQ(prov->Attachments(), 1);
    // The read runs on the request thread. A fifth GET shows that the four compared below are
    // complete; what follows them is not compared. Neither 57 nor 73 is a multiple of 40, so no
    // empty GET falls between them.
    ASSERT_TRUE(WaitUntil([&] { return LogLinesOfType(sim.Log(), "get").size() >= 5; }, 20000));
    auto gets = Gets();
    const auto sizes = Sizes(gets);
    ASSERT_GE(sizes.size(), 4u);
    EXPECT_EQ(std::vector<std::size_t>(sizes.begin(), sizes.begin() + 4), (std::vector<std::size_t>{40, 17, 40, 33}));
    EXPECT_TRUE(Names(gets[0], E1("4.2.5.1.2.1.1.1.1031")));  // 15001 of LCS1 slot 3 port 1
    EXPECT_TRUE(actuals->HasValues());

    // Detached: the next refresh reads no actuals.
    actuals->AttachCount(false);
    EXPECT_EQ(prov->Attachments(), 0);
    sim.ClearLog();
    EXPECT_EQ(dmt->Refresh(), 0);
    EXPECT_FALSE(UnderAny(Gets(), actualsTables));
    // Shows that the refresh did send requests, as the check above would also pass on an empty
    // log.
    EXPECT_FALSE(Gets().empty());
}

TEST_F(Provisioning, AlarmReportingOfTheTableColoursTheLinePort) {
    CPort* sdslPort = Port(2, 3, kCardSdsl);
    CPort* mlat1 = Port(1, 7, kCardMlat1, 2);
    ASSERT_TRUE(sdslPort && mlat1);
    Prov(sdslPort);
    Prov(mlat1);
    // Availability 3 leaves the colour to the alarm-reporting rule.
    sim.MustControl("set " + E1("4.1.1.1.8.1041") + " i 3");
    sim.MustControl("set " + E1("4.1.1.1.8.102") + " i 3");
    // Column 28 is attribute 14028. The set changes only the simulator; the port's colour follows
    // at its next refresh, so 2 gives 0x00FFFF and going back to 1 gives 0x0000FF.
    sim.MustControl("set " + E1("4.2.5.1.1.1.1.28.1041") + " i 2");
    std::uint32_t colour = 0, second = 0;
    ASSERT_EQ(sdslPort->Refresh(), 0);
    sdslPort->GetColors(colour, second);
    EXPECT_EQ(colour, 0x00FFFFu);
    sim.MustControl("set " + E1("4.2.5.1.1.1.1.28.1041") + " i 1");
    ASSERT_EQ(sdslPort->Refresh(), 0);
    sdslPort->GetColors(colour, second);
    EXPECT_EQ(colour, 0x0000FFu);
    // A T1/E1 table has no 14028: the port keeps reporting alarms.
    ASSERT_EQ(mlat1->Refresh(), 0);
    EXPECT_EQ(mlat1->GetDisplayValue(), 1);
    mlat1->GetColors(colour, second);
    EXPECT_EQ(colour, 0x0000FFu);
}

TEST_F(Provisioning, ChildrenOfAGonePortNameNoVariableAndSendNothing) {
    CCard* card = Shelf(2)->GetCard(3);
    ASSERT_NE(card, nullptr);
    card->SetType(kCardSdsl);
    CPort* port = card->GetPort(1);
    ASSERT_NE(port, nullptr);
    // The references keep both children alive once the port is gone; plain pointers would dangle.
    Ref<CSdslProvisioning> prov(dynamic_cast<CSdslProvisioning*>(Prov(port)));
    ASSERT_TRUE(prov);
    Ref<CPortActuals> actuals(dynamic_cast<CPortActuals*>(prov->Actuals().get()));
    ASSERT_TRUE(actuals);
    // Proves that the attribute has an OID while the port exists, so the zero below comes from
    // losing the port.
    EXPECT_GT(OidOf(*prov, 14028).size(), 0u);
    // From here on the local port pointer must not be used.
    card->SetType(kCardDmt4);  // the card's ports are made anew
    EXPECT_EQ(prov->OwnerPort(), nullptr);
    EXPECT_EQ(actuals->OwnerPort(), nullptr);
    OidArcs arcs{};
    EXPECT_EQ(prov->BuildVarBindOid(14028, arcs), 0);
    EXPECT_EQ(actuals->BuildVarBindOid(15001, arcs), 0);
    EXPECT_EQ(prov->GetAttributeCount(), 0);
    sim.ClearLog();
    SetItem item = SetItem::Integer(14028, 2);
    EXPECT_EQ(prov->SendSet(&item, 1, true, 0), kStatusNoRequest);
    EXPECT_EQ(prov->Refresh(), kStatusNoRequest);
    EXPECT_EQ(actuals->Refresh(), kStatusNoRequest);
    actuals->AttachCount(true);  // no owner to count it
    // Covers the set, both refreshes and the attachment together: none of them reached the node.
    EXPECT_TRUE(sim.Log().empty());
    Sink sink;
    prov->AddPages(sink);
    EXPECT_TRUE(sink.pages.empty());
}

// Here the port itself counts the attachments, where the SDSL and DMT4 ports leave that to their
// provisioning. The actuals are found through the page that carries them.
TEST_F(Provisioning, CapActualsReadTheirElevenValuesOnlyWhileAttached) {
    CPort* port = Port(2, 0, kCardCap2);
    auto* cap = dynamic_cast<CCapLinePort*>(port);
    ASSERT_NE(cap, nullptr);
    Sink sink;
    cap->AddPages(sink);
    Ref<CCapActuals> actuals;
    for (auto& p : sink.pages)
        if (p.kind == kCapActualsPage) actuals = Ref<CCapActuals>(dynamic_cast<CCapActuals*>(p.object.get()));
    ASSERT_TRUE(actuals);
    sim.ClearLog();
    EXPECT_EQ(cap->Refresh(), 0);
    EXPECT_FALSE(actuals->HasValues());
    actuals->AttachCount(true);
    EXPECT_EQ(cap->Attachments(), 1);
    // Attaching only queues the read, so the values arrive later from the request thread.
    ASSERT_TRUE(WaitUntil([&] { return actuals->HasValues(); }, 20000));
    EXPECT_EQ(actuals->AnsweredCount(), 11);
    actuals->AttachCount(false);
    EXPECT_EQ(cap->Attachments(), 0);
}

}  // namespace
}  // namespace k71q::node::testing
