#pragma once
// Current line values ("actuals") of DSL, T1/E1 and CAP2 line ports. They
// are read only while a page that shows them is attached; the count lives
// in the object whose refresh reads them.
#include <span>
#include <string>

#include "node/ManagedObject.h"

namespace k71q::node {

class CSdslProvisioning;
class CCapLinePort;
class CPort;

// What both kinds of actuals share: a fixed name and group, reads of the
// columns their line type reports, and nothing sent or read once the owner
// has gone.
class CActualsObject : public CManagedObject {
public:
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    std::string GetName() override { return "Actuals"; }
    int GetMibGroup(int) override { return 4; }
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return false; }
    int Refresh() override;
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    bool HasValues() { return AnsweredCount() > 0; }

protected:
    // The port the values belong to, or null once it has gone.
    virtual CPort* Port() = 0;
    virtual std::span<const AttributeColumn> Columns() = 0;
};

class CPortActuals : public CActualsObject {
public:
    explicit CPortActuals(CSdslProvisioning* owner);
    ~CPortActuals() override;

    void AddPages(IPageSink& pages) override;
    virtual void AddActualsPage(IPageSink& pages) = 0;
    void AttachCount(bool attach);
    // The port whose values these are (null once it has gone; GUI thread).
    CPort* OwnerPort();
    int OwnerCardType();
    void ClearOwner();

protected:
    CPort* Port() override { return OwnerPort(); }
    CSdslProvisioning* Owner();

private:
    CSdslProvisioning* m_owner;  // under Lock(); not counted
};

class CSdslActuals final : public CPortActuals {
public:
    using CPortActuals::CPortActuals;
    void AddActualsPage(IPageSink& pages) override;

protected:
    std::span<const AttributeColumn> Columns() override;
};

class CCapActuals final : public CActualsObject {
public:
    explicit CCapActuals(CCapLinePort* owner);
    ~CCapActuals() override;

    void AddPages(IPageSink& pages) override;
    void AttachCount(bool attach);
    void ClearOwner();

protected:
    CPort* Port() override;
    std::span<const AttributeColumn> Columns() override;

private:
    CCapLinePort* m_owner;  // under Lock(); not counted
};

}  // namespace k71q::node
