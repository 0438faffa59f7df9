#pragma once
// The configuration pages of a DSL line port (DMT, Advanced, Rates, DSL
// Thresholds, DSL Frame Thresholds) and the CAP2 Rates page, all on the
// field page; each keeps only its own rules here.
#include "pages/FieldPage.h"

namespace k71q::node {
class CPort;
}

namespace k71q::pages {

class CDmtLinePage : public CFieldPage {
    Q_OBJECT
public:
    CDmtLinePage(node::CManagedObject* provisioning, int cardType);

protected:
    void OnInitFields() override;
    void AfterShow() override;
    void AfterRefresh() override;
    void OnFieldChanged(int controlId) override;

private:
    // DMT4F: the ATUC groups follow "ATUC Advanced Config" (enabled on "Manual").
    void ApplyAdvancedConfigRule();
};

class CDslAdvancedPage : public CFieldPage {
    Q_OBJECT
public:
    CDslAdvancedPage(node::CManagedObject* provisioning, int cardType);
};

class CDslRatesPage : public CFieldPage {
    Q_OBJECT
public:
    CDslRatesPage(node::CManagedObject* provisioning, node::CPort* port);

protected:
    void AfterRead() override;
    void OnFieldChanged(int controlId) override;

private:
    void Follow(int from, std::initializer_list<int> to);
};

class CCapRatesPage : public CFieldPage {
    Q_OBJECT
public:
    explicit CCapRatesPage(node::CManagedObject* capPort);
};

class CDslThresholdsPage : public CFieldPage {
    Q_OBJECT
public:
    CDslThresholdsPage(node::CManagedObject* provisioning, node::CPort* port);

protected:
    void BeforeShow() override;
};

class CDslFrameThresholdsPage : public CFieldPage {
    Q_OBJECT
public:
    CDslFrameThresholdsPage(node::CManagedObject* provisioning, node::CPort* port);
};

// Registers the builders of these pages' kinds with the page factory.
void RegisterDslPageBuilders();

}  // namespace k71q::pages
