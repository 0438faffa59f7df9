#pragma once
// One card position of a shelf.
#include <atomic>
#include <string>
#include <vector>

#include "node/ManagedObject.h"
#include "node/NodeTypes.h"

namespace k71q::node {

class CShelf;
class CPort;

class CCard : public CManagedObject {
public:
    CCard(CShelf* shelf, int position, int category);
    ~CCard() override;

    void AddPages(IPageSink& pages) override;
    void GetColors(std::uint32_t& text, std::uint32_t& background) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    bool IsPermanent() override { return true; }
    bool IsRemovable() override { return true; }
    bool HasNext() override { return true; }
    bool HasPrevious() override { return true; }
    bool HasParent() override { return true; }
    bool HasChild() override { return GetPortCount() > 0; }
    ObjectRef GetNext() override;
    ObjectRef GetPrevious() override;
    ObjectRef GetParent() override;
    ObjectRef GetFirstChild() override;
    std::string GetName() override;
    int GetMibGroup(int) override { return 3; }
    int GetKind() override { return m_category; }
    int Refresh() override;
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;
    void SetExists(bool exists) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    bool CreateTemplate(const std::string& path) override;
    bool RestoreTemplate(const std::string& path) override;

    int GetPortCount();
    CPort* GetPort(int number);
    // The same port with a reference of the caller's own: for other threads
    // than the request thread, whose type change may drop the card's ports.
    Ref<CPort> GetPortRef(int number);
    ObjectRef FindBelow(int portNumber, int linkId, bool wantManager);
    bool CanChangeType();
    // The names of the types this position may hold, as the Create dialog lists them.
    std::vector<std::string> GetCompatibleTypes();
    int TypeFromName(const std::string& name);
    int GetPositionDefaultType();
    int DefaultTypeForCategory();
    void SetType(int type);
    void SetAdminState(int value);
    void SetAvailability(int value);
    void SetConditions(int value);
    bool SetTypeNow(int type);
    // How many ports a card of the type carries.
    static int PortCountForType(int type);

    int GetType() const { return m_type.load(); }
    int GetAdminState() const { return m_admin.load(); }
    int GetAvailability() const { return m_availability.load(); }
    int GetConditions() const { return m_conditions.load(); }
    int Position() const { return m_position; }
    int Category() const { return m_category; }
    CShelf* Shelf() const { return m_shelf; }

private:
    void StoreDisplay(std::atomic<int>& field, int value);
    void NotifyShelfIfChanged();

    const int m_position;
    const int m_category;
    // Set when a display field changes, cleared once the windows were told.
    // Separate from the root's changed flag, which pages read and which
    // objects other than table managers never clear.
    std::atomic<bool> m_displayChanged{true};
    std::atomic<int> m_type{kCardUnconfigured};
    std::atomic<int> m_admin{0};
    std::atomic<int> m_availability{0};
    std::atomic<int> m_conditions{0};
    CShelf* const m_shelf;
    std::vector<Ref<CPort>> m_ports;  // under Lock()
};

// A trunk position: the card and its protection group.
class CProtectedCard final : public CCard {
public:
    CProtectedCard(CShelf* shelf, int position, int category);
    ~CProtectedCard() override;
    void AddPages(IPageSink& pages) override;
    void DetachWindowEverywhere(winmsg::WindowHandle window) override;
    int Refresh() override;
    ObjectRef ProtectionGroup();

private:
    ObjectRef m_protection;         // under Lock()
    bool m_protectionAsked = false;  // under Lock()
};

}  // namespace k71q::node
