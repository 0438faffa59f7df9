// Scriptable provider for tests of the components that dial.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dialup/DialUp.h"

namespace k71q::dialup {

class FakeDialUpProvider final : public DialUpProvider {
public:
    explicit FakeDialUpProvider(bool available = true);

    // A link that is already up (not dialled by this provider).
    LinkHandle AddExistingLink(const std::string& entry, const std::string& serverAddress,
                               const std::string& interfaceName = "ppp0");
    // What a later Dial(entry) does: succeed with that address, or fail.
    void SetDialResult(const std::string& entry, bool succeeds, const std::string& serverAddress = "");
    // Make EnumerateLinks fail.
    void SetEnumerateFails(bool fails);
    // Make GetServerAddress give "" for this link.
    void SetAddressFails(LinkHandle link, bool fails);

    std::vector<std::string> DialedEntries() const;  // every Dial call, in order
    std::vector<std::string> HungUpEntries() const;  // every successful HangUp
    bool IsUp(const std::string& entry) const;

    bool IsAvailable() const override;
    std::optional<std::vector<LinkInfo>> EnumerateLinks() override;
    LinkHandle Dial(const std::string& entry) override;
    std::string GetServerAddress(LinkHandle link) override;
    bool HangUp(LinkHandle link) override;

private:
    struct Link {
        LinkInfo info;
        std::string address;
        bool dialledByUs = false;
        bool addressFails = false;
    };
    struct DialScript {
        bool succeeds = false;
        std::string address;
    };

    mutable std::mutex m_mutex;
    const bool m_available;
    bool m_enumerateFails = false;
    LinkHandle m_next = 1;
    pid_t m_nextPid = 4000;
    std::map<LinkHandle, Link> m_links;
    std::map<std::string, DialScript> m_scripts;
    std::vector<std::string> m_dialed;
    std::vector<std::string> m_hungUp;
};

} // namespace k71q::dialup
