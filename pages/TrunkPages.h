#pragma once
// The line and trunk configuration pages of the T1/E1, DS3/E3 and OC3/STM
// ports and their thresholds pages, all on the field page; each keeps only
// its captions and the E3 timing-marker rule here.
#include "pages/FieldPage.h"

namespace k71q::node {
class CPort;
}

namespace k71q::pages {

class CDs1LinePage : public CFieldPage {
    Q_OBJECT
public:
    CDs1LinePage(node::CManagedObject* provisioning, node::CPort* port);
};

class CDs3TrunkPage : public CFieldPage {
    Q_OBJECT
public:
    CDs3TrunkPage(node::CManagedObject* provisioning, node::CPort* port);

protected:
    void OnInitFields() override;
    void AfterShow() override;
    void AfterRefresh() override { ApplyTimingMarkerRule(); }
    void OnFieldChanged(int controlId) override;

private:
    // E3: the Timing Marker group takes part only with "Direct Mapping G804".
    void ApplyTimingMarkerRule();
};

class COc3ConfigPage : public CFieldPage {
    Q_OBJECT
public:
    COc3ConfigPage(node::CManagedObject* provisioning, node::CPort* port);

protected:
    void BeforeShow() override;
};

class CDs3ThresholdsPage : public CFieldPage {
    Q_OBJECT
public:
    CDs3ThresholdsPage(node::CManagedObject* provisioning, node::CPort* port);
};

class COc3ThresholdsPage : public CFieldPage {
    Q_OBJECT
public:
    explicit COc3ThresholdsPage(node::CManagedObject* provisioning);

protected:
    void BeforeShow() override;
};

// Registers the builders of these pages' kinds (and the trace data page's).
void RegisterTrunkPageBuilders();

}  // namespace k71q::pages
