#include "shell/NodeLoader.h"

#include <array>
#include <charconv>

#include "node/SnmpRequests.h"

namespace k71q::shell {

int MibVersionFromText(const std::string& text) {
    // A decimal number from the start: digits, optionally '.' and digits.
    std::size_t i = 0;
    long whole = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (whole < 100000) whole = whole * 10 + (text[i] - '0');
        digits = true;
        ++i;
    }
    if (!digits) return 101;
    // Thresholds are whole numbers, so the fraction never decides.
    if (whole >= 6) return 600;
    if (whole >= 5) return 500;
    if (whole >= 4) return 400;
    if (whole >= 3) return 300;
    if (whole >= 2) return 200;
    return 101;
}

namespace {

constexpr std::uint32_t kMibVersionText = 4018;
constexpr std::uint32_t kSaveCommand = 4011;
constexpr int kProbeTries = 5;
const std::array<node::AttributeColumn, 1> kProbeTable{{{kMibVersionText, 0, 0, 0, 0}}};

class ProbeNode final : public node::CManagedObject {
public:
    explicit ProbeNode(std::shared_ptr<StartupReport> report) : m_report(std::move(report)) {}

    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override {
        i1 = i2 = i3 = i4 = i5 = i6 = -1;
    }
    std::string GetName() override { return "System"; }
    int GetMibGroup(int) override { return 1; }
    bool IsPermanent() override { return true; }
    bool IsRemovable() override { return true; }
    int GetAttributeCount() override { return CountActive(kProbeTable); }
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeIds(std::uint32_t* ids) override {
        return CollectActiveIds(ids, kProbeTable, GetAttributeCount(), 0);
    }
    int GetAttributeIndex(std::uint32_t id) override {
        return FindActiveIndex(id, kProbeTable, GetAttributeCount());
    }

    int Refresh() override {
        if (m_firstLoadDone) return CManagedObject::Refresh();
        int status = Probe();
        m_firstLoadDone = true;
        m_report->SetFirstLoadDone();
        return status;
    }

    int SendSet(const node::SetItem* items, int count, bool reportErrors, int extraFlag) override {
        int status = CManagedObject::SendSet(items, count, reportErrors, extraFlag);
        if (status == node::kStatusOk) {
            for (int i = 0; i < count; ++i) {
                if (items[i].attributeId == kSaveCommand && items[i].value == 1) node::SetUnsavedChanges(false);
            }
        }
        return status;
    }

private:
    int Probe() {
        node::SetMibVersion(101);
        int status = node::kStatusNoRequest;
        for (int attempt = 0; attempt < kProbeTries; ++attempt) {
            status = CManagedObject::Refresh();
            if (status == node::kStatusOk) break;
        }
        if (status == node::kStatusOk) {
            int version = MibVersionFromText(GetString(kMibVersionText));
            node::SetMibVersion(version);
            if (version < 400) m_report->SetNodeTooOld();
        } else {
            m_report->SetStartupError("Failed to get system version, either system not found or busy.");
            m_report->SetVersionProbeFailed();
        }
        return status;
    }

    std::shared_ptr<StartupReport> m_report;
    bool m_firstLoadDone = false;  // request thread only
};

class ProbeNodeLoader final : public NodeLoader {
public:
    node::ObjectRef NodeObject(std::shared_ptr<StartupReport> report) override {
        return node::MakeObject<ProbeNode>(std::move(report));
    }
};

}  // namespace

std::shared_ptr<NodeLoader> MakeProbeNodeLoader() { return std::make_shared<ProbeNodeLoader>(); }

}  // namespace k71q::shell
