#pragma once
// The serial-cable link to the node: an existing PPP link of one of the
// terminal's two phone-book entries, or one it dials itself.
#include <memory>
#include <string>

#include "node/SnmpThread.h"
#include "platform/dialup/DialUp.h"

namespace k71q::node {

class CDialUpLink final : public INodeLink {
public:
    // provider: null when the dial-up service is missing.
    explicit CDialUpLink(std::shared_ptr<dialup::DialUpProvider> provider);
    ~CDialUpLink() override;

    std::string DialNode() override;
    void HangUp() override;

    // Looks for an up link of "Korvane" or "PelmTerminal" and keeps its handle.
    bool FindRasConnection();
    static void ReportStatus(const std::string& text);

    bool Dialled() const { return m_dialled; }

private:
    std::shared_ptr<dialup::DialUpProvider> m_provider;
    dialup::LinkHandle m_link = dialup::kNoLink;
    bool m_dialled = false;
};

}  // namespace k71q::node
