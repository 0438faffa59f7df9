#pragma once
// The control shelf (MCS) and the twelve line shelves (LCS1-LCS12).
#include <array>
#include <atomic>
#include <vector>

#include "node/NodeObjects.h"
#include "node/NodeTypes.h"
#include "node/System.h"

namespace k71q::node {

class CCard;
class CProtectedCard;
class CEnvironmentalAlarm;

class CShelf : public CObjectContainer {
public:
    explicit CShelf(int shelfIndex);
    ~CShelf() override;

    virtual int GetMaxSlots() = 0;
    virtual int GetSlotCount() = 0;
    virtual int GetEnvAlarmCount() = 0;
    virtual ObjectRef FindObject(int slot, int port, int id, int kind);
    // The card at a 0-based position (created on first use), or null.
    virtual CCard* GetCard(int position) = 0;

    void AddPages(IPageSink& pages) override;
    void GetColors(std::uint32_t& text, std::uint32_t& background) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    bool IsPermanent() override { return true; }
    bool IsRemovable() override { return true; }
    bool HasNext() override { return true; }
    bool HasPrevious() override { return true; }
    bool HasParent() override { return true; }
    bool HasChild() override { return true; }
    ObjectRef GetNext() override;
    ObjectRef GetPrevious() override;
    ObjectRef GetParent() override;
    ObjectRef GetFirstChild() override;
    int GetMibGroup(int) override { return 2; }
    int Refresh() override;
    void SetExists(bool exists) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    int FetchDisplayData() override;
    bool CreateTemplate(const std::string& path) override;
    bool RestoreTemplate(const std::string& path) override;

    void SetState(int value);
    void SetType(int value);
    int GetState() const { return m_state.load(); }
    int GetType() const { return m_type.load(); }
    int ShelfIndex() const { return m_shelfIndex; }
    void BuildEnvAlarms();
    // The environmental-alarm inputs (empty until built).
    std::vector<Ref<CEnvironmentalAlarm>> EnvAlarms();
    int FetchCardDisplayData();
    int FetchPortDisplayData();

protected:
    const int m_shelfIndex;
    // Set when a display field changes, cleared once the windows were told.
    // Separate from the root's changed flag, which pages read and which
    // objects other than table managers never clear.
    std::atomic<bool> m_displayChanged{true};
    std::atomic<int> m_state{0};
    std::atomic<int> m_type{kUnitUnknown};
    std::atomic<int> m_layout{0};

private:
    std::vector<Ref<CEnvironmentalAlarm>> m_envAlarms;  // under Lock()
};

class CControlShelf final : public CShelf {
public:
    CControlShelf();
    ~CControlShelf() override;
    int GetMaxSlots() override { return 18; }
    int GetSlotCount() override;
    int GetEnvAlarmCount() override { return 9; }
    CCard* GetCard(int position) override;
    std::string GetName() override { return "MCS"; }
    int GetKind() override { return kShelfKindControl; }
    int Refresh() override;

private:
    std::array<Ref<CCard>, 18> m_cards;  // positions 0-17, under Lock()
    bool m_firstRefreshDone = false;     // request thread only
};

class CLineShelf final : public CShelf {
public:
    explicit CLineShelf(int shelfIndex);
    ~CLineShelf() override;
    int GetMaxSlots() override { return 25; }
    int GetSlotCount() override;
    int GetEnvAlarmCount() override { return 5; }
    CCard* GetCard(int position) override;
    std::string GetName() override;
    int GetKind() override { return kShelfKindLine; }
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;

private:
    Ref<CCard> m_lsm;                    // under Lock()
    std::array<Ref<CCard>, 24> m_cards;  // under Lock()
};

}  // namespace k71q::node
