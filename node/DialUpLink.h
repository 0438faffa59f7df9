#pragma once
// The serial-cable link to the node: an existing PPP link of one of the
// terminal's two phone-book entries, or one it dials itself.
#include <functional>
#include <memory>
#include <string>

#include "node/SnmpThread.h"
#include "platform/dialup/DialUp.h"

namespace k71q::node {

class CDialUpLink final : public INodeLink {
public:
    // Which peer addresses may become the node's address.
    using PeerCheck = std::function<bool(const std::string& address)>;
    // provider: null when the dial-up service is missing.
    explicit CDialUpLink(std::shared_ptr<dialup::DialUpProvider> provider,
                         PeerCheck usablePeer = dialup::IsUsablePeerAddress);
    ~CDialUpLink() override;

    std::string DialNode() override;
    void HangUp() override;

    // Looks for an up link of "Korvane" or "PelmTerminal" and keeps its handle.
    bool FindRasConnection();
    static void ReportStatus(const std::string& text);

    bool Dialled() const { return m_dialled; }

private:
    std::shared_ptr<dialup::DialUpProvider> m_provider;
    PeerCheck m_usablePeer;
    dialup::LinkHandle m_link = dialup::kNoLink;
    bool m_dialled = false;
};

}  // namespace k71q::node
