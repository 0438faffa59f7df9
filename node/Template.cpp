/*
 * Saves the settings of a port, card or shelf to a template file and sends such a file back to a
 * node object. Creating reads the values by GET, builds the whole text in memory and puts it in
 * place with one rename. Restoring loads and checks the file, compares it with the hardware types,
 * then sends one SET per element: shelf, card, then the card's ports. A Run object carries the
 * progress dialog and the overall outcome through all of this, and each run must end through its
 * Fail, Cancelled or Finish. Values already set stay set when a later element fails.
 */
#include "node/Template.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "node/Card.h"
#include "node/NodeTypes.h"
#include "node/OidParser.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/TemplateFile.h"
#include "node/TemplateProgress.h"
#include "node/UiHost.h"
#include "node/ValueLine.h"
#include "node/WalkFilter.h"

namespace k71q::node {
namespace {

// The main frame runs the application's full refresh on this command.
constexpr int kCmdRefreshAll = 32831;
constexpr std::uint32_t kAdminState = 8003;
constexpr std::uint32_t kRowStatus = 8010;
constexpr std::uint32_t kCardTypeId = 8015;
constexpr const char* kLineEnd = "\r\n";

// Passed by Run to SetTemplateMode on the object where the run starts.
enum TemplateMode { kPortMode = 1, kCardMode = 2, kShelfMode = 3 };

// The file being written: a temporary file beside the target, renamed over
// it only when complete, so a failed or cancelled run leaves the old file.
class TempFile {
public:
    // mkstemp fills in the X characters inside m_temp itself. The file lies in the target's own
    // directory, so the later rename stays within one file system and replaces the target in one
    // step.
    explicit TempFile(const std::string& path) : m_path(path), m_temp(path + ".XXXXXX") {
        m_fd = ::mkstemp(m_temp.data());  // mode 0600
        if (m_fd >= 0) ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    }
    ~TempFile() {
        if (m_fd >= 0) ::close(m_fd);
        // Each way out except a finished Commit removes the temporary file here.
        if (!m_done) ::unlink(m_temp.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Call once, with the file open. After any false the target is untouched and the destructor
    // cleans up.
    bool Commit(const std::string& content) {
        std::size_t done = 0;
        while (done < content.size()) {
            // write may take only part of the data, so the loop goes on from the bytes already
            // done; an interrupted call is simply repeated.
            ssize_t n = ::write(m_fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        // Flushed before the rename, so the target's name does not come to stand for data that
        // never reached the disk.
        if (::fsync(m_fd) != 0) return false;
        const int fd = m_fd;
        // Given up before close, because the descriptor must not be closed a second time by the
        // destructor, even when close reports an error.
        m_fd = -1;
        if (::close(fd) != 0) return false;
        if (::rename(m_temp.c_str(), m_path.c_str()) != 0) return false;
        m_done = true;
        return true;
    }

private:
    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    bool m_done = false;
};

// The whole file, at most one byte past the reader's limit; nullopt when it
// cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Directories, devices and pipes are turned away, since only a regular file has an end that
    // the loop can count on.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    // Stops once the text is larger than the limit, so an oversized file comes back visibly too
    // long instead of cut to a size that fits. The last read can add up to a full buffer.
    while (text.size() <= kTemplateMaxFile) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

struct Reading {
    std::uint32_t id = 0;
    snmp::VarBind binding;
};

// The object's active values as the agent answers them now; nullopt when
// any batch is refused or unanswered.
std::optional<std::vector<Reading>> ReadValues(CManagedObject& object) {
    // The object names its attributes, each one gets its full OID, and the values are then fetched
    // in batches. An attribute whose OID cannot be built is left out without failing the read.
    const int count = std::max(0, object.GetValueCount());
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(count) + 1, 0);
    const int filled = std::clamp(object.GetAttributeIds(ids.data()), 0, count);
    std::vector<Reading> out;
    for (int i = 0; i < filled; ++i) {
        OidArcs arcs{};
        const int n = object.BuildVarBindOid(ids[static_cast<std::size_t>(i)], arcs);
        if (n < 1 || n > kMaxOidArcs) continue;
        Reading r;
        r.id = ids[static_cast<std::size_t>(i)];
        r.binding.name.assign(arcs.begin(), arcs.begin() + n);
        r.binding.value = snmp::Null{};
        out.push_back(std::move(r));
    }
    // If kMaxGetBindings were 10, 23 values would go out as 0-9, 10-19 and 20-22. One bad batch
    // discards the whole result, so a caller never works with half an object.
    for (std::size_t start = 0; start < out.size(); start += kMaxGetBindings) {
        const std::size_t end = std::min(out.size(), start + kMaxGetBindings);
        snmp::VarBindList request;
        for (std::size_t i = start; i < end; ++i) request.push_back(out[i].binding);
        auto result = RequestOnReadSession(snmp::PduType::Get, request);
        if (!result || !result->answered || result->errorStatus != 0 || result->bindings.size() != request.size())
            return std::nullopt;
        for (std::size_t i = start; i < end; ++i) {
            const snmp::VarBind& answer = result->bindings[i - start];
            // Answers are matched by position, so each must repeat the name that was asked for;
            // otherwise a value would end up under the wrong attribute.
            if (answer.name != out[i].binding.name) return std::nullopt;
            out[i].binding.value = answer.value;
        }
    }
    return out;
}

// Types other than the four below keep number 0 and empty bytes; the tag passed along still tells
// which type was held.
std::string ValueLine(const snmp::VarBind& b) {
    std::int64_t number = 0;
    std::string bytes;
    if (const auto* i = std::get_if<snmp::Integer>(&b.value)) number = i->value;
    else if (const auto* g = std::get_if<snmp::Gauge32>(&b.value)) number = g->value;
    else if (const auto* s = std::get_if<snmp::OctetString>(&b.value)) bytes.assign(s->bytes.begin(), s->bytes.end());
    else if (const auto* a = std::get_if<snmp::IpAddress>(&b.value)) bytes.assign(a->octets.begin(), a->octets.end());
    return FormatValueLine(b.name.data(), b.name.size(), snmp::TagOf(b.value), number, bytes, true);
}

// Decides whether a template value has the same SNMP type as the value the node holds now. An
// unknown type matches nothing.
bool HoldsType(const snmp::Value& held, TemplateValue::Type type) {
    switch (type) {
        case TemplateValue::kInt: return std::holds_alternative<snmp::Integer>(held);
        case TemplateValue::kGauge: return std::holds_alternative<snmp::Gauge32>(held);
        case TemplateValue::kStr: return std::holds_alternative<snmp::OctetString>(held);
        case TemplateValue::kAddress: return std::holds_alternative<snmp::IpAddress>(held);
        default: return false;
    }
}

// The types the Create dialog offers at the card's position include t.
bool Offered(CCard& card, int type) {
    // The dialog's list holds names, so each is turned back into its type number for the
    // comparison.
    for (const std::string& name : card.GetCompatibleTypes())
        if (card.TypeFromName(name) == type) return true;
    return false;
}

// One template run on the object that it started on.
class Run {
public:
    Run(CManagedObject& root, int mode) : m_root(root), m_progress(GetTemplateProgress()) {
        root.SetTemplateMode(mode);
        // Without a dialog the run still works; its posts go nowhere.
        if (!m_progress) m_progress = std::make_shared<CTemplateProgress>();
    }

    CTemplateProgress& Progress() { return *m_progress; }

    // Silences the starting object until Fail or Finish turns its notifications on again. A steps
    // value of zero or less leaves the progress range alone; card and shelf restores pass -1
    // because they set the range only after the file has been checked.
    void Begin(bool creating, int steps) {
        const std::string name = m_root.GetName();
        m_progress->SetTitle(creating ? "CREATING TEMPLATE" : "RESTORING TEMPLATE");
        m_progress->SetText((creating ? "Creating " : "Restoring ") + name + " Template.");
        m_progress->Post(kTemplateUpdate);
        if (steps > 0) m_progress->SetProgress(0, steps, 1);
        m_root.SetNotify(false);
    }

    // An error-list line, the dialog closed; no full refresh.
    bool Fail(const std::string& text) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[16] = {};
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        PostErrorText(std::string(clock) + ", Template Failure. " + text + ".");
        m_progress->Post(kTemplateClose);
        m_root.SetNotify(true);
        return false;
    }

    // True means that the run has already been ended through Fail, so the caller must return
    // without reporting again. It is polled between elements, so a request under way is not
    // interrupted.
    bool Cancelled(const char* text) {
        if (!m_progress->IsCancelled()) return false;
        Fail(text);
        return true;
    }

    // The end of a run that the dialog shows with OK: text (when given),
    // 1056, and a full refresh.
    bool Finish(const std::string& text, bool result) {
        if (!text.empty()) m_progress->SetText(text);
        m_progress->Post(kTemplateSuccess);
        m_root.SetNotify(true);
        if (auto frame = GetMainFrame()) winmsg::PostCommand(frame->MainWindow(), kCmdRefreshAll, 0);
        return result;
    }

    // A line that a restore does not send.
    void NameDropped(CManagedObject& object, const TemplateValue& v) {
        PostErrorText(FormatErrorLine(object.GetName(), "Template line not restored: " + v.oidText));
        // The run goes on after a dropped line, but the restore can then only finish as failed.
        m_clean = false;
    }
    void MarkFailed() { m_clean = false; }
    bool Clean() const { return m_clean; }

private:
    CManagedObject& m_root;
    std::shared_ptr<CTemplateProgress> m_progress;
    bool m_clean = true;
};

// Keeps an object's windows quiet while it takes part in a run.
class Quiet {
public:
    // The old setting is read before it is overwritten and comes back on every way out. Instances
    // nest: an inner one on a silenced object saves false and puts false back.
    explicit Quiet(CManagedObject& object) : m_object(object), m_was(object.GetNotify()) { object.SetNotify(false); }
    ~Quiet() { m_object.SetNotify(m_was); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    CManagedObject& m_object;
    bool m_was;
};

// ---- writing ----------------------------------------------------------------

bool WriteElement(Run& run, CManagedObject& object, std::string& out, int& count) {
    if (run.Cancelled("User Canceled")) return false;
    auto values = ReadValues(object);
    if (!values) return run.Fail("Read Error.");
    for (const Reading& r : *values) {
        const auto& name = r.binding.name;
        if (name.empty() || !WalkFilter(name.data(), name.size())) continue;
        out += ValueLine(r.binding);
        out += kLineEnd;
        ++count;
    }
    out += kTemplateEnd;
    out += kLineEnd;
    return true;
}

// Writes the type line, the card's own element and then one element per port, in port order. With
// stepPerPort a card of 4 ports posts 5 steps, which is the range that CreateCardTemplate sets.
bool WriteCard(Run& run, CCard& card, std::string& out, int& count, bool stepPerPort) {
    out += std::to_string(card.GetType()) + kLineEnd;
    if (!WriteElement(run, card, out, count)) return false;
    if (stepPerPort) run.Progress().Post(kTemplateStep);
    const int ports = card.GetPortCount();
    for (int n = 1; n <= ports; ++n) {
        Ref<CPort> port = card.GetPortRef(n);
        if (!port) return run.Fail("Read Error.");
        Quiet quiet(*port);
        if (!WriteElement(run, *port, out, count)) return false;
        if (stepPerPort) run.Progress().Post(kTemplateStep);
    }
    return true;
}

// The header carries the number of value lines, known only once the body is complete. That is why
// the text is collected in memory and written here in one go.
bool Save(Run& run, TempFile& file, std::string_view header, std::string body, int count, const char* fileError) {
    std::string content = TemplateHeaderWithCount(header, count) + kLineEnd + body;
    if (!file.Commit(content)) return run.Fail(fileError);
    return true;
}

// ---- restoring --------------------------------------------------------------

enum class Step { kGoOn, kEnded, kStop };

// Sends the element's values that belong to the object, as one SET.
Step ApplyElement(Run& run, CManagedObject& object, const TemplateElement& element) {
    if (run.Cancelled("User Canceled")) return Step::kEnded;
    // The current values show which names the object really answers and with what type; template
    // lines are checked against them below.
    auto held = ReadValues(object);
    if (!held) {
        run.Fail("Read Error.");
        return Step::kEnded;
    }
    std::vector<SetItem> items;
    for (const TemplateValue& v : element.values) {
        if (v.type == TemplateValue::kUnknown) continue;  // nothing to restore
        std::size_t prefix = 0;
        const int id = ParseOid(v.arcs.data(), v.arcs.size(), &prefix);
        // Row status would delete the row; the type changes only by the type line.
        if (id == static_cast<int>(kRowStatus) || id == static_cast<int>(kCardTypeId)) continue;
        bool ok = id > 0 && object.GetAttributeIndex(static_cast<std::uint32_t>(id)) >= 0;
        OidArcs built{};
        const int n = ok ? object.BuildVarBindOid(static_cast<std::uint32_t>(id), built) : 0;
        // The arcs after the prefix are not compared, which lets a template from one port go to
        // another. Say prefix is 4: 1.3.9.5.1.2 from the file fits an object that builds
        // 1.3.9.5.1.4, and the value goes to the latter. A different length or column is dropped.
        ok = ok && n > 0 && n <= kMaxOidArcs && static_cast<std::size_t>(n) == v.arcs.size() && prefix <= v.arcs.size() &&
             std::equal(v.arcs.begin(), v.arcs.begin() + static_cast<std::ptrdiff_t>(prefix), built.begin()) &&
             WalkFilter(built.data(), static_cast<std::size_t>(n));
        if (ok) {
            const snmp::Oid name(built.begin(), built.begin() + n);
            auto it = std::find_if(held->begin(), held->end(), [&](const Reading& r) { return r.binding.name == name; });
            ok = it != held->end() && HoldsType(it->binding.value, v.type);
        }
        if (ok && id == static_cast<int>(kAdminState)) ok = v.number == 1 || v.number == 2;
        // A gauge is sent as a signed 32-bit integer below, so 2147483647 passes and 2147483648 is
        // dropped.
        if (ok && v.type == TemplateValue::kGauge) ok = v.number <= std::numeric_limits<std::int32_t>::max();
        if (!ok) {
            run.NameDropped(object, v);
            continue;
        }
        const auto attribute = static_cast<std::uint32_t>(id);
        switch (v.type) {
            case TemplateValue::kStr: items.push_back(SetItem::String(attribute, v.bytes)); break;
            case TemplateValue::kAddress:
                // Relies on v.bytes holding at least four octets for an address value.
                items.push_back(SetItem::Ip(attribute, static_cast<std::uint8_t>(v.bytes[0]), static_cast<std::uint8_t>(v.bytes[1]),
                                            static_cast<std::uint8_t>(v.bytes[2]), static_cast<std::uint8_t>(v.bytes[3])));
                break;
            default: items.push_back(SetItem::Integer(attribute, static_cast<std::int32_t>(v.number))); break;
        }
    }
    // With nothing to send no SET is made, and the run goes on to the next element.
    if (items.empty()) return Step::kGoOn;
    int status = kStatusOk;
    {
        Quiet quiet(object);
        status = object.SendSet(items.data(), static_cast<int>(items.size()), true, 1);
    }
    // A refused SET does not stop the run. The remaining elements are still sent, and the mark
    // makes the restore finish as failed.
    if (status != kStatusOk) {
        // SendSet leaves a refused name out of the error list: say it here.
        if (status == kStatusNoSuchName)
            PostErrorText(FormatErrorLine(object.GetName(), "Template values refused: No such name"));
        run.MarkFailed();
    }
    return Step::kGoOn;
}

// Whether a card element fits the card it is to restore; the failure text otherwise.
std::string CardFits(CCard& card, const TemplateCard& t) {
    const int type = card.GetType();
    if (type != kCardUnconfigured && type != t.type) return "Card Mismatch.";
    if (type == kCardUnconfigured && t.type != kCardUnconfigured && !Offered(card, t.type)) return "Card Mismatch.";
    // An unconfigured card does not have the new type's ports yet, so their number comes from the
    // type instead of from the object.
    const int ports = type == t.type ? card.GetPortCount() : CCard::PortCountForType(t.type);
    if (static_cast<int>(t.ports.size()) != ports) return "Invalid File";
    return {};
}

// Gives an unconfigured card its type first, because its ports can be addressed only after that.
// Then it restores the card's element and each port's element. The file should have passed
// CardFits before.
Step ApplyCard(Run& run, CCard& card, const TemplateCard& t, bool cardRun) {
    if (card.GetType() == kCardUnconfigured) {
        if (t.type == kCardUnconfigured) return Step::kGoOn;
        if (!card.SetTypeNow(t.type)) return Step::kStop;
        // Reads the card back, so that the type and the port count used below are the node's own
        // and not just the ones requested.
        card.Refresh();
        if (card.GetType() != t.type) return Step::kStop;
    }
    if (Step s = ApplyElement(run, card, t.card); s != Step::kGoOn) return s;
    const int ports = card.GetPortCount();
    // Checked again because the type may just have changed. It also keeps the index into t.ports
    // within range.
    if (static_cast<int>(t.ports.size()) != ports) return Step::kStop;
    if (cardRun) run.Progress().SetProgress(0, ports, 1);
    for (int n = 1; n <= ports; ++n) {
        Ref<CPort> port = card.GetPortRef(n);
        if (!port) return Step::kStop;
        Quiet quiet(*port);
        // Ports count from 1 and the file's elements from 0, so port 1 takes t.ports[0].
        if (Step s = ApplyElement(run, *port, t.ports[static_cast<std::size_t>(n - 1)]); s != Step::kGoOn) return s;
        if (cardRun) run.Progress().Post(kTemplateStep);
    }
    return Step::kGoOn;
}

// Reads and checks the whole file; false when the run ended.
bool Load(Run& run, const std::string& path, TemplateKind kind, TemplateFile& file, const char* fileError) {
    auto text = ReadWholeFile(path);
    if (!text) return run.Fail(fileError);
    switch (ReadTemplateFile(*text, kind, file)) {
        case TemplateError::kUnfinished: return run.Fail("Invalid File.");
        case TemplateError::kInvalid: return run.Fail("Invalid File");
        default: return true;
    }
}

}  // namespace

// ---- port -------------------------------------------------------------------

bool CreatePortTemplate(CPort& port, const std::string& path) {
    Run run(port, kPortMode);
    run.Begin(true, 2);
    run.Progress().Post(kTemplateStep);
    // Opened before the node is read, so a folder that cannot be written to ends the run at once.
    TempFile file(path);
    if (!file.IsOpen()) return run.Fail("File Error");
    // The first body line is the type of the card that holds the port; RestorePortTemplate accepts
    // the file only for a port on the same card type.
    std::string body = std::to_string(port.GetCardType()) + kLineEnd;
    if (run.Cancelled("User Canceled.")) return false;
    int count = 0;
    if (!WriteElement(run, port, body, count)) return false;
    run.Progress().Post(kTemplateStep);
    if (!Save(run, file, kPortTemplateHeader, std::move(body), count, "File Error")) return false;
    return run.Finish("Port Template Created Successfully", true);
}

bool RestorePortTemplate(CPort& port, const std::string& path) {
    Run run(port, kPortMode);
    run.Begin(false, 2);
    run.Progress().Post(kTemplateStep);
    TemplateFile file;
    if (!Load(run, path, TemplateKind::Port, file, "File Error")) return false;
    if (file.portCardType != port.GetCardType()) return run.Fail("Invalid Port Type");
    // ApplyElement returns only kGoOn or kEnded, so kStop needs no branch here. Refused or dropped
    // values show up in Clean below.
    if (ApplyElement(run, port, file.port) == Step::kEnded) return false;
    run.Progress().Post(kTemplateStep);
    if (!run.Clean()) return run.Finish("Port Template Restoration Failed", false);
    // The empty text leaves the dialog's "Restoring ..." line as Begin set it.
    return run.Finish({}, true);
}

// ---- card -------------------------------------------------------------------

bool CreateCardTemplate(CCard& card, const std::string& path) {
    Run run(card, kCardMode);
    run.Begin(true, card.GetPortCount() + 1);
    TempFile file(path);
    if (!file.IsOpen()) return run.Fail("File Error.");
    std::string body;
    int count = 0;
    if (!WriteCard(run, card, body, count, true)) return false;
    if (!Save(run, file, kCardTemplateHeader, std::move(body), count, "File Error.")) return false;
    return run.Finish("Card Template Created Successfully", true);
}

bool RestoreCardTemplate(CCard& card, const std::string& path) {
    Run run(card, kCardMode);
    run.Begin(false, -1);
    TemplateFile file;
    if (!Load(run, path, TemplateKind::Card, file, "File Error.")) return false;
    const TemplateCard& t = file.cards.front();
    // Done before anything is sent, so a file that does not fit leaves the card unchanged.
    if (std::string why = CardFits(card, t); !why.empty()) return run.Fail(why);
    const char* failed = "Card Template Restoration Failed";
    // A card template of an unconfigured card restores nothing.
    if (card.GetType() == kCardUnconfigured && t.type == kCardUnconfigured) return run.Finish(failed, false);
    switch (ApplyCard(run, card, t, true)) {
        case Step::kEnded: return false;
        case Step::kStop: return run.Finish(failed, false);
        default: break;
    }
    // Reaching this point means that every element was tried; success also needs that no line was
    // dropped and no SET refused.
    return run.Clean() ? run.Finish("Card Successfully Restored", true) : run.Finish(failed, false);
}

// ---- shelf ------------------------------------------------------------------

bool CreateShelfTemplate(CShelf& shelf, const std::string& path) {
    const int positions = shelf.GetSlotCount();
    Run run(shelf, kShelfMode);
    run.Begin(true, positions + 1);
    TempFile file(path);
    if (!file.IsOpen()) return run.Fail("File Error");
    // The body lists the shelf type, the number of positions and one card type per position. The
    // shelf's element and the elements of the configured cards follow.
    std::string body = std::to_string(shelf.GetType()) + " SHELF TYPE" + kLineEnd;
    body += std::to_string(positions) + kLineEnd;
    std::vector<CCard*> cards;
    for (int p = 0; p < positions; ++p) {
        CCard* card = shelf.GetCard(p);
        cards.push_back(card);
        // A position without a card object is written as unconfigured, so the list keeps one line
        // for each position.
        body += std::to_string(card ? card->GetType() : static_cast<int>(kCardUnconfigured)) + kLineEnd;
    }
    int count = 0;
    if (!WriteElement(run, shelf, body, count)) return false;
    for (CCard* card : cards) {
        if (card && card->GetType() != kCardUnconfigured) {
            Quiet quiet(*card);
            // The shelf's progress moves once per position, so the card and its ports post no
            // steps of their own.
            if (!WriteCard(run, *card, body, count, false)) return false;
        }
        run.Progress().Post(kTemplateStep);
    }
    if (!Save(run, file, kShelfTemplateHeader, std::move(body), count, "File Error")) return false;
    return run.Finish("Shelf Template Created Successfully", true);
}

bool RestoreShelfTemplate(CShelf& shelf, const std::string& path) {
    Run run(shelf, kShelfMode);
    run.Begin(false, -1);
    TemplateFile file;
    if (!Load(run, path, TemplateKind::Shelf, file, "File Error.")) return false;
    // A shelf of unknown type takes over the type from the file; a known type has to match it.
    if (shelf.GetType() == kUnitUnknown) shelf.SetType(file.shelfType);
    else if (shelf.GetType() != file.shelfType) return run.Fail("Shelf Mismatch.");
    const int positions = shelf.GetSlotCount();
    if (static_cast<int>(file.slotTypes.size()) != positions) return run.Fail("Shelf Mismatch.");
    run.Progress().SetProgress(0, positions + 1, 1);
    // Every position is checked before anything is sent.
    std::vector<CCard*> cards;
    // file.cards has entries only for configured positions. With types A, unconfigured, B,
    // position 0 uses cards[0] and position 2 uses cards[1], so next must advance under the same
    // condition in both loops.
    std::size_t next = 0;
    for (int p = 0; p < positions; ++p) {
        if (run.Cancelled("User Canceled.")) return false;
        const int type = file.slotTypes[static_cast<std::size_t>(p)];
        CCard* card = shelf.GetCard(p);
        cards.push_back(card);
        // A configured card blocks the restore even where the template has the position
        // unconfigured, because a restore never removes a card.
        if (card && card->GetType() != kCardUnconfigured && card->GetType() != type) return run.Fail("Card Mismatch.");
        if (type == kCardUnconfigured) continue;
        if (!card) return run.Fail("Card Mismatch.");
        if (std::string why = CardFits(*card, file.cards[next++]); !why.empty()) return run.Fail(why);
    }
    if (Step s = ApplyElement(run, shelf, file.shelf); s == Step::kEnded) return false;
    next = 0;
    for (int p = 0; p < positions; ++p) {
        const int type = file.slotTypes[static_cast<std::size_t>(p)];
        CCard* card = cards[static_cast<std::size_t>(p)];
        // A configured position without a card object has already failed the check above, so next
        // stays in step with the first loop.
        if (type != kCardUnconfigured && card) {
            Quiet quiet(*card);
            Step s = ApplyCard(run, *card, file.cards[next++], false);
            if (s == Step::kEnded) return false;
            // The cards before this position keep what they were sent, and those after it are not
            // touched.
            if (s == Step::kStop) return run.Finish("Shelf Template Restoration Failed", false);
        }
        run.Progress().Post(kTemplateStep);
    }
    return run.Clean() ? run.Finish("Shelf Successfully Restored", true)
                       : run.Finish("Shelf Template Restoration Failed", false);
}

}  // namespace k71q::node

namespace k71q::node {

// These members pass on the result unchanged: true from a create means that the new file is in
// place, true from a restore that no line was dropped and no SET refused.
bool CPort::CreateTemplate(const std::string& path) { return CreatePortTemplate(*this, path); }
bool CPort::RestoreTemplate(const std::string& path) { return RestorePortTemplate(*this, path); }
bool CCard::CreateTemplate(const std::string& path) { return CreateCardTemplate(*this, path); }
bool CCard::RestoreTemplate(const std::string& path) { return RestoreCardTemplate(*this, path); }
bool CShelf::CreateTemplate(const std::string& path) { return CreateShelfTemplate(*this, path); }
bool CShelf::RestoreTemplate(const std::string& path) { return RestoreShelfTemplate(*this, path); }

}  // namespace k71q::node
