#pragma once
// Kinds of the page descriptors that managed objects hand to pages/.
namespace k71q::node {

enum PageKind : int {
    kSystemPage = 1,
    kSystemConfigPage,
    kObjectStatusPage,
    kEquipmentConfigPage,
    kEnvAlarmPage,
    kSubsystemVersionsPage,
    kPortConnectionsPage,
    kTestPage,
    kCapRatesPage,
    // Connection and virtual link pages.
    kConnectionPage = 20,
    kLinkConfigPage,
    kOamConfigPage,
    // The pages of a sub-object whose class is not linked in; the descriptor
    // names the owner (card or port) and the pages/ side builds them from it.
    kProtectionGroupPages = 100,
    kAtmPmPages = 104,
    kQueueManagerPages,
    kQueueCongestionPmPages,
    kCapPmPages = 108,
    // Performance-data pages; the descriptor names the PM object.
    kAtmPmPage = 200,
    kCapPmPage,
    kDs3PmPage,
    kOc3PmPage,
    kLinePmPage,
    kQueueCongestionPmPage,
    // Queue and protection-group pages; the descriptor names the queue
    // manager or the group.
    kQueueManagerPage = 300,
    kQueueCongestionPage,
    kProtectionGroupPage,
    // Provisioning and actuals pages. Object: the provisioning object, the
    // CAP2 port, the IDSL port (channels) or the actuals object; argument:
    // the card type (DMT line, advanced) or the OC3 flag (trace data).
    kDs1LinePage = 400,
    kDs3TrunkPage,
    kOc3ConfigPage,
    kDs3ThresholdsPage,
    kOc3ThresholdsPage,
    kTraceDataPage,
    kLineActualsPage,
    kCapActualsPage,
    kDmtLinePage,
    kDslAdvancedPage,
    kDslThresholdsPage,
    kDslFrameThresholdsPage,
    kIdslPage,
    kChannelsPage,
    kDslRatesPage,
};

}  // namespace k71q::node
