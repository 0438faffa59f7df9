// Card, port and shelf templates against k71q-sim: the file written, the
// SETs a restore sends, and what a restore refuses before sending anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/MainFrameRecorder.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/System.h"
#include "node/TemplateFile.h"
#include "node/TemplateProgress.h"
#include "platform/winmsg/MessageRecorder.h"
#include "testsupport/SimProcess.h"

namespace k71q::node {
namespace {

using testsupport::SimProcess;

// Has no leading dot, as in the simulator's log and commands; the OIDs in template files do start
// with one.
const std::string E1 = "1.3.6.1.4.1.1713.1.1.1.";

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the CRLF line ends that the tests compare. A file that can't be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Splits at CRLF alone, so a bare newline stays inside its line. "a\r\nb" and "a\r\nb\r\n" both
// give two lines, since a final CRLF adds no empty one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// Takes the words after the one starting with "id=" in a log line, so "id=7 1.3.1 1.3.2" gives two
// OIDs.
std::vector<std::string> OidsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    bool after = false;
    while (in >> word) {
        if (after) out.push_back(word);
        if (word.rfind("id=", 0) == 0) after = true;
    }
    return out;
}

// Runs create and restore on the test's own thread and checks them through three records: the SETs
// in the simulator's log, the error lines of the main frame, and the texts and posts of the
// progress dialog.
class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start({}, error)) << error;
        RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = 0;
        SetRequestSettings(settings);
        frame = std::make_shared<MainFrameRecorder>();
        SetMainFrame(frame);
        CSystem::InstallSystem(MakeObject<CSystem>());
        SetMibVersion(600);
        OpenSessions("127.0.0.1", 2, 0);
        ASSERT_TRUE(SessionsOpen());
        progress = std::make_shared<CTemplateProgress>();
        // The recorder stands where the progress dialog's window would be, so posted commands can
        // be read back.
        progress->BindDialog(dialog.handle());
        SetTemplateProgress(progress);
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp ? tmp : "/tmp");
        lcs1 = CSystem::GetSystem()->GetLineShelf(0);
        ASSERT_NE(lcs1, nullptr);
        lcs1->Refresh();
        CSystem::GetSystem()->FetchDisplayData();
    }
    void TearDown() override {
        // The progress object and the system go before the simulator stops. Unsaved-changes flag,
        // settings and MIB version are process-wide and are reset for the next test.
        SetTemplateProgress(nullptr);
        CloseSessions();
        CSystem::InstallSystem(nullptr);
        SetMainFrame(nullptr);
        SetRequestSettings({});
        SetUnsavedChanges(false);
        SetMibVersion(kInitialMibVersion);
        sim.Stop();
    }
    CCard* Card(int slot) {
        // Slots count from 1 as on the shelf, but GetCard counts from 0: Card(2) asks for position
        // 1. The refresh reads the card from the node again, so its traffic lands in the log;
        // tests clear the log after this call.
        CCard* card = lcs1->GetCard(slot - 1);
        EXPECT_NE(card, nullptr);
        card->Refresh();
        return card;
    }
    std::vector<std::string> Sets() { return sim.LogLines("set"); }
    std::string Text() {
        std::string caption, text;
        progress->TakeTexts(caption, text);
        return text;
    }
    // Commands posted to the dialog, in order.
    std::vector<std::uint32_t> Posts() {
        std::vector<std::uint32_t> out;
        // Takes the messages out of the recorder, so a bare call to Posts() discards what came
        // before the step under test.
        for (const auto& m : dialog.TakeAll()) out.push_back(static_cast<std::uint32_t>(m.wParam));
        return out;
    }
    bool RefreshAllPosted() {
        // The whole queue is taken even when the first message matches, so a second call needs a
        // new post to return true.
        for (const auto& m : frame->Window().TakeAll())
            if (m.wParam == 32831) return true;
        return false;
    }
    // A card template of LCS1 slot 1 (CAP2).
    std::string CapTemplate() {
        const std::string path = dir + "/cap.ztt";
        EXPECT_TRUE(Card(1)->CreateTemplate(path));
        return path;
    }

    SimProcess sim;
    std::shared_ptr<MainFrameRecorder> frame;
    std::shared_ptr<CTemplateProgress> progress;
    winmsg::MessageRecorder dialog{winmsg::WindowKind::TopLevel};
    std::string dir;
    CLineShelf* lcs1 = nullptr;
};

TEST_F(Templates, CardTemplateIsWrittenAndAppliedToAnotherCard) {
    const std::string path = CapTemplate();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Text(), "Card Template Created Successfully");
    const std::string text = ReadFile(path);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    auto lines = Lines(text);
    ASSERT_GE(lines.size(), 2u);
    // The count overwrites the leading $ signs and the header keeps its width: two digits leave
    // four of the six.
    EXPECT_EQ(lines[0], "39$$$$ CARD TEMPLATE");
    EXPECT_EQ(lines[1], "15");
    int values = 0, ends = 0;
    for (const auto& l : lines) {
        if (l.rfind(".1.3.6.1.4.1.1713.", 0) == 0) ++values;
        if (l == "END ELEMENT") ++ends;
    }
    // One value line for each of the 39 the header promises. The three END lines close the card
    // and its two ports.
    EXPECT_EQ(values, 39);
    EXPECT_EQ(ends, 3);
    EXPECT_NE(text.find(".1.3.6.1.4.1.1713.1.1.1.3.1.1.12.1.1 int 1\r\n"), std::string::npos);
    EXPECT_TRUE(RefreshAllPosted());
    Posts();

    sim.ClearLog();
    CCard* slot2 = Card(2);
    // Clears the traffic of Card(2)'s refresh, so the log holds just what the restore sends.
    sim.ClearLog();
    ASSERT_TRUE(slot2->RestoreTemplate(path));
    auto sets = Sets();
    // One SET for each element: the card, then port 1, then port 2. Of the 39 values 1 + 18 + 18 =
    // 37 are sent; the card's type (column 6) and row status (column 14) stay out.
    ASSERT_EQ(sets.size(), 3u);
    auto card = OidsOf(sets[0]);
    ASSERT_EQ(card.size(), 1u);
    // The file names slot 1 (12.1.1), but the SET goes to the slot being restored (12.1.2).
    EXPECT_EQ(card[0], E1 + "3.1.1.12.1.2");
    // The port suffixes seen in these tests follow 1000 + 10 * slot + port, so slot 2 has 1021 and
    // 1022, and slot 6 port 2 has 1062.
    const char* ifIndexes[] = {".1021", ".1022"};
    for (int p = 0; p < 2; ++p) {
        auto oids = OidsOf(sets[static_cast<std::size_t>(p + 1)]);
        EXPECT_EQ(oids.size(), 18u);
        for (const auto& oid : oids) EXPECT_TRUE(oid.ends_with(ifIndexes[p])) << oid;
    }
    EXPECT_EQ(Text(), "Card Successfully Restored");
    auto posts = Posts();
    ASSERT_FALSE(posts.empty());
    // A run that got as far as sending SETs ends with 1056, whether it succeeds or fails; one
    // refused beforehand ends with 1.
    EXPECT_EQ(posts.back(), 1056u);
    EXPECT_TRUE(RefreshAllPosted());
    EXPECT_TRUE(frame->Errors().empty()) << frame->Errors().front();
}

TEST_F(Templates, CardTemplateOnAnEmptyPositionSetsTheTypeFirst) {
    const std::string path = CapTemplate();
    CCard* slot6 = lcs1->GetCard(5);
    // Type 1 marks the position as empty here, where a CAP2 card has type 15.
    ASSERT_EQ(slot6->GetType(), 1);
    sim.ClearLog();
    ASSERT_TRUE(slot6->RestoreTemplate(path)) << (frame->Errors().empty() ? "" : frame->Errors().back());
    auto sets = Sets();
    // Type, card and two ports make at least four SETs.
    ASSERT_GE(sets.size(), 4u);
    // The type travels alone and ahead of the rest, because the card and port values belong to a
    // CAP2 card that the position doesn't hold yet.
    EXPECT_EQ(OidsOf(sets[0]), std::vector<std::string>{E1 + "3.1.1.6.1.6"});
    EXPECT_EQ(sim.IntValue(E1 + "3.1.1.6.1.6"), 15);
    EXPECT_EQ(OidsOf(sets[sets.size() - 1]).size(), 18u);
    EXPECT_TRUE(OidsOf(sets.back()).front().ends_with(".1062"));
    EXPECT_EQ(Text(), "Card Successfully Restored");
}

TEST_F(Templates, LinesForOtherObjectsRowStatusAndTypeAreNotSent) {
    const std::string path = CapTemplate();
    std::string text = ReadFile(path);
    // Row status 6 (delete), a connection's admin state, and the values count grows by one.
    const std::string rowStatus = ".1.3.6.1.4.1.1713.1.1.1.3.1.1.14.1.1 int 1\r\n";
    ASSERT_NE(text.find(rowStatus), std::string::npos);
    text.replace(text.find(rowStatus), rowStatus.size(),
                 ".1.3.6.1.4.1.1713.1.1.1.3.1.1.14.1.1 int 6\r\n.1.3.6.1.4.1.1713.1.1.1.6.2.2.1.12.5 int 2\r\n");
    // The added line makes 40 values. With the old count the file would be refused as a whole and
    // the filtering would never be reached.
    text.replace(0, 2, "40");
    WriteFile(path, text);
    CCard* slot2 = Card(2);
    sim.ClearLog();
    // A line for an object outside the card fails the run, even though the card's own lines are in
    // order.
    EXPECT_FALSE(slot2->RestoreTemplate(path));
    for (const auto& line : Sets()) {
        for (const auto& oid : OidsOf(line)) {
            // rfind(prefix, 0) returns 0 just when the OID starts with the prefix, so this demands
            // that it doesn't.
            EXPECT_NE(oid.rfind(E1 + "3.1.1.14.", 0), 0u) << oid;
            EXPECT_NE(oid.rfind(E1 + "3.1.1.6.", 0), 0u) << oid;
            const bool slot2Card = oid == E1 + "3.1.1.12.1.2";
            const bool slot2Port = oid.ends_with(".1021") || oid.ends_with(".1022");
            EXPECT_TRUE(slot2Card || slot2Port) << oid;
        }
    }
    auto errors = frame->Errors();
    // The changed row status line is skipped without an error; the single error names the
    // connection's OID.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(".1.3.6.1.4.1.1713.1.1.1.6.2.2.1.12.5"), std::string::npos) << errors[0];
    EXPECT_EQ(Text(), "Card Template Restoration Failed");
}

// Each broken file is refused whole: no SET at all and the failure line.
TEST_F(Templates, BrokenFilesSendNothing) {
    const std::string good = ReadFile(CapTemplate());
    const std::string firstValue = ".1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.1 int 15\r\n";
    ASSERT_NE(good.find(firstValue), std::string::npos);
    // Changes the first occurrence in a copy of the good file. The searched text has to be
    // present, as replace would throw on npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    std::string hundredOne = good;
    {
        std::string extra;
        // The card element has 3 values of its own, so 98 more make 101 in that element. The total
        // is 39 + 98 = 137, and the header says so, which leaves the element's length as the
        // reason for refusal.
        for (int i = 0; i < 98; ++i) extra += firstValue;
        hundredOne.insert(hundredOne.find(firstValue), extra);
        hundredOne.replace(0, 2, "137");
    }
    // Cuts off the last END line but leaves all 39 values and their count, so nothing else is
    // wrong with the file.
    std::string unclosed = good.substr(0, good.rfind("END ELEMENT"));
    unclosed.replace(0, 2, "39");
    // Each case breaks one thing in the good file. In the 1,000 character case the OID has 35
    // characters, " str 956 " has 9 and the text 956, which makes 1,000 before the CRLF. The "str
    // past the end" case promises 40 bytes where 3 are left.
    const struct {
        const char* what;
        std::string text;
        // A header that still begins with $ ends the error in two dots; a header with a wrong
        // count, like the other broken contents, gives one.
        const char* failure;
    } cases[] = {
        {"unfinished header", std::string("$").append(good.substr(2)), "Invalid File.."},
        {"count 0", std::string("0").append(good.substr(2)), "Invalid File."},
        {"count differs", std::string("38").append(good.substr(2)), "Invalid File."},
        {"101 value lines", hundredOne, "Invalid File."},
        {"address byte 300", replaced(firstValue, ".1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.1 address 10.0.300.1\r\n"), "Invalid File."},
        {"no END", unclosed, "Invalid File."},
        {"1,000 characters", replaced(firstValue, ".1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.1 str 956 " + std::string(956, 'x') + "\r\n"),
         "Invalid File."},
        {"str past the end", good.substr(0, good.rfind("END ELEMENT")) + ".1.3.6.1.4.1.1713.1.1.1.3.1.1.6.1.1 str 40 abc",
         "Invalid File."},
        {"unknown type word", replaced(" int 15\r\n", " integer 15\r\n"), "Invalid File."},
        {"port template", std::string("39$$$$ PORT TEMPLATE").append(good.substr(good.find("\r\n"))), "Invalid File."},
    };
    const std::string path = dir + "/broken.ztt";
    CCard* slot2 = Card(2);
    for (const auto& c : cases) {
        WriteFile(path, c.text);
        // Errors, posts and log are emptied for each case, so the checks below can't pass on what
        // an earlier case left.
        frame->ClearTexts();
        Posts();
        sim.ClearLog();
        EXPECT_FALSE(slot2->RestoreTemplate(path)) << c.what;
        EXPECT_TRUE(Sets().empty()) << c.what;
        auto errors = frame->Errors();
        ASSERT_EQ(errors.size(), 1u) << c.what;
        // Compares the tail alone, because the line starts with the time of day.
        EXPECT_TRUE(errors[0].ends_with(std::string(", Template Failure. ") + c.failure)) << c.what << ": " << errors[0];
        auto posts = Posts();
        ASSERT_FALSE(posts.empty()) << c.what;
        // The run ended before any SET, so the last post is 1 and not 1056.
        EXPECT_EQ(posts.back(), 1u) << c.what;
    }
    // A file that cannot be opened.
    frame->ClearTexts();
    EXPECT_FALSE(slot2->RestoreTemplate(dir + "/missing.ztt"));
    ASSERT_EQ(frame->Errors().size(), 1u);
    EXPECT_TRUE(frame->Errors()[0].ends_with("Template Failure. File Error.."));
}

TEST_F(Templates, MismatchesAreRefusedBeforeAnySet) {
    // A shelf template of LCS1 onto LCS1 with slot 3 reconfigured as another type.
    const std::string shelfPath = dir + "/lcs1.ztt";
    // Reads all five fitted cards from the node before the shelf template is written from them.
    for (int slot = 1; slot <= 5; ++slot) Card(slot);
    ASSERT_TRUE(lcs1->CreateTemplate(shelfPath)) << (frame->Errors().empty() ? "" : frame->Errors().back());
    EXPECT_EQ(Text(), "Shelf Template Created Successfully");
    std::string shelf = ReadFile(shelfPath);
    // After the shelf type come the number of positions, 25, and one type for each position: slots
    // 1 to 5 hold 15, 15, 18, 19 and 26, and the 1 after them is the empty slot 6.
    EXPECT_NE(shelf.find("$ LINE SHELF TEMPLATE\r\n1 SHELF TYPE\r\n25\r\n15\r\n15\r\n18\r\n19\r\n26\r\n1\r\n"), std::string::npos);
    ASSERT_EQ(sim.Command("set " + E1 + "3.1.1.6.1.3 INTEGER 19 read-write"), "");
    // Reads slot 3 again so that the card object holds type 19 where the file says 18.
    Card(3);
    sim.ClearLog();
    frame->ClearTexts();
    EXPECT_FALSE(lcs1->RestoreTemplate(shelfPath));
    EXPECT_TRUE(Sets().empty());
    ASSERT_EQ(frame->Errors().size(), 1u);
    EXPECT_TRUE(frame->Errors()[0].ends_with("Template Failure. Card Mismatch..")) << frame->Errors()[0];

    // An SDSL port's template on a DMT4 port.
    const std::string portPath = dir + "/sdsl.ztt";
    CCard* sdsl = Card(4);
    ASSERT_TRUE(sdsl->GetPort(1)->CreateTemplate(portPath));
    EXPECT_EQ(Text(), "Port Template Created Successfully");
    // A port template carries the type of its card, 19 here, on the second line. That is what the
    // restore compares with the target port's card.
    EXPECT_NE(ReadFile(portPath).find("$ PORT TEMPLATE\r\n19\r\n"), std::string::npos);
    // Slot 3 holds its DMT4 again.
    ASSERT_EQ(sim.Command("set " + E1 + "3.1.1.6.1.3 INTEGER 18 read-write"), "");
    CCard* dmt4 = Card(3);
    // Makes sure the refusal below comes from 18 against 19, and not from a slot still set to the
    // other type.
    ASSERT_EQ(dmt4->GetType(), 18);
    sim.ClearLog();
    frame->ClearTexts();
    EXPECT_FALSE(dmt4->GetPort(1)->RestoreTemplate(portPath));
    EXPECT_TRUE(Sets().empty());
    ASSERT_EQ(frame->Errors().size(), 1u);
    EXPECT_TRUE(frame->Errors()[0].ends_with("Template Failure. Invalid Port Type.")) << frame->Errors()[0];
}

TEST_F(Templates, RefusedPortSetFailsTheRun) {
    const std::string path = dir + "/port.ztt";
    ASSERT_TRUE(Card(1)->GetPort(1)->CreateTemplate(path));
    // Slot 2 port 1's admin state is read-only now: the node refuses the element's SET.
    ASSERT_EQ(sim.Command("set " + E1 + "4.1.1.1.7.1021 INTEGER 1 read-only"), "");
    CPort* target = Card(2)->GetPort(1);
    frame->ClearTexts();
    sim.ClearLog();
    EXPECT_FALSE(target->RestoreTemplate(path));
    // All of the port's values go in a single request, and nothing is sent after the node has
    // refused it.
    EXPECT_EQ(Sets().size(), 1u);
    auto errors = frame->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No such name"), std::string::npos) << errors[0];
    EXPECT_EQ(Text(), "Port Template Restoration Failed");
    auto posts = Posts();
    ASSERT_FALSE(posts.empty());
    // The SET did go out, so the run ends with 1056 as a successful one does; the text above is
    // what tells them apart.
    EXPECT_EQ(posts.back(), 1056u);
}

TEST_F(Templates, CancelStopsTheRunAndKeepsTheEarlierFile) {
    const std::string path = CapTemplate();
    const std::string before = ReadFile(path);
    // Canceled before the run starts, so CreateTemplate meets the request on its way and has to
    // give up.
    progress->Cancel();
    frame->ClearTexts();
    EXPECT_FALSE(Card(2)->CreateTemplate(path));
    ASSERT_EQ(frame->Errors().size(), 1u);
    const std::string line = frame->Errors()[0];
    // "HH:MM:SS, Template Failure. User Canceled."
    ASSERT_EQ(line.size(), 42u) << line;
    // Eight characters of time and 34 of text make the 42 checked above.
    EXPECT_EQ(line.substr(8), ", Template Failure. User Canceled.");
    // The canceled run aimed at the same path, so this shows that the earlier file is neither
    // truncated nor replaced.
    EXPECT_EQ(ReadFile(path), before);
    auto posts = Posts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), 1u);
}

TEST(TemplateFile, ReadsEveryKindAndItsLimits) {
    TemplateFile f;
    // The number after str counts bytes, and the text may hold a newline: "a\nb" is 3 bytes, and
    // the value ends at the CRLF behind them.
    const std::string port = "2$$$$$ PORT TEMPLATE\r\n15\r\n.1.3 int -4\r\n.1.4 str 3 a\nb\r\nEND ELEMENT\r\n";
    ASSERT_EQ(ReadTemplateFile(port, TemplateKind::Port, f), TemplateError::kNone);
    EXPECT_EQ(f.portCardType, 15);
    ASSERT_EQ(f.port.values.size(), 2u);
    EXPECT_EQ(f.port.values[0].number, -4);
    EXPECT_EQ(f.port.values[1].bytes, "a\nb");
    // The same text that reads well as a port template is refused when a card template is asked
    // for.
    EXPECT_EQ(ReadTemplateFile(port, TemplateKind::Card, f), TemplateError::kInvalid);

    // Three positions of types 1, 15 and 1 mean one card to read. Its section has the type, the
    // card's element and two port elements. The header's 2 counts values, the gauge and the
    // address, and not elements.
    const std::string shelf =
        "2$$$$$$$$$ LINE SHELF TEMPLATE\r\n1 SHELF TYPE\r\n3\r\n1\r\n15\r\n1\r\nEND ELEMENT\r\n15\r\n.1.3 gauge "
        "4294967295\r\nEND ELEMENT\r\n.1.5 address 1.2.3.4\r\nEND ELEMENT\r\nEND ELEMENT\r\n";
    ASSERT_EQ(ReadTemplateFile(shelf, TemplateKind::Shelf, f), TemplateError::kNone);
    ASSERT_EQ(f.cards.size(), 1u);
    // The second port has no values, yet its END line alone makes it an element.
    EXPECT_EQ(f.cards[0].ports.size(), 2u);
    // The largest unsigned 32-bit value has to come through without turning negative.
    EXPECT_EQ(f.cards[0].card.values[0].number, 4294967295LL);
    // An address is kept as four raw bytes, not as its dotted text.
    EXPECT_EQ(f.cards[0].ports[0].values[0].bytes, std::string("\x01\x02\x03\x04"));

    std::string longOid = "1$$$$$ PORT TEMPLATE\r\n15\r\n";
    // Builds an OID of 161 parts in a file that is otherwise well formed, with a matching count.
    for (int i = 0; i < 161; ++i) longOid += ".1";
    EXPECT_EQ(ReadTemplateFile(longOid + " int 1\r\nEND ELEMENT\r\n", TemplateKind::Port, f), TemplateError::kInvalid);
    EXPECT_EQ(ReadTemplateFile("", TemplateKind::Port, f), TemplateError::kInvalid);
    // 99999999999 doesn't fit in 32 bits and is refused instead of being cut down.
    EXPECT_EQ(ReadTemplateFile("1$$$$$ PORT TEMPLATE\r\n15\r\n.1 int 99999999999\r\nEND ELEMENT\r\n", TemplateKind::Port, f),
              TemplateError::kInvalid);
    EXPECT_EQ(TemplateHeaderWithCount(kCardTemplateHeader, 57), "57$$$$ CARD TEMPLATE");
}

}  // namespace
}  // namespace k71q::node
