#pragma once
// Root of every object that mirrors a piece of the node.
//
// Lock order (deadlock rule): node -> shelf -> card -> port object locks, and
// an object's lock before the request thread's queue lock, never after. A
// worker waits for the busy UI before it takes an object's lock, and only
// posts (never sends) while holding it.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "node/ObjectRef.h"
#include "node/OidBuilder.h"
#include "platform/snmp/Value.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

class CManagedObject;
class IPageSink;
using ObjectRef = Ref<CManagedObject>;

// MIB version of the node: 101 until the version probe sets it.
constexpr int kInitialMibVersion = 101;
int GetMibVersion();
void SetMibVersion(int version);

// One entry of a class's static column table.
struct AttributeColumn {
    std::uint32_t attributeId = 0;
    std::int32_t minVersion = 0;
    std::uint8_t hasMax = 0;
    std::int32_t maxVersion = 0;  // exclusive
    std::uint32_t reserved = 0;
};

// ASN.1 types that a SET carries.
enum SetItemType : std::uint8_t {
    kAsnInteger = 2,
    kAsnOctetString = 4,
    kAsnIpAddress = 64,
};

// One queued SET value; the bytes of a string or address are its own.
struct SetItem {
    std::uint32_t attributeId = 0;
    std::uint8_t type = kAsnInteger;
    std::int32_t value = 0;            // INTEGER
    std::vector<std::uint8_t> bytes;   // OCTET STRING, IpAddress (4 bytes)

    std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes.size()); }
    static SetItem Integer(std::uint32_t attributeId, std::int32_t value);
    static SetItem String(std::uint32_t attributeId, std::string_view text);
    static SetItem Ip(std::uint32_t attributeId, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
};

// One SET waiting in the request thread's queue.
struct SetRequest {
    ObjectRef object;
    std::vector<SetItem> items;
};

class CManagedObject {
public:
    CManagedObject();
    virtual ~CManagedObject();
    CManagedObject(const CManagedObject&) = delete;
    CManagedObject& operator=(const CManagedObject&) = delete;

    // Virtual interface used by views, bars, pages and the request thread.
    virtual void CloseWindows();
    virtual void AddPages(IPageSink& pages);
    virtual void GetColors(std::uint32_t& text, std::uint32_t& background);
    virtual void UpdateDialog();
    virtual void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) = 0;
    virtual bool IsPermanent();
    virtual bool IsRemovable();
    virtual bool HasNext();
    virtual bool HasPrevious();
    virtual bool HasParent();
    virtual bool HasChild();
    virtual ObjectRef GetNext();
    virtual ObjectRef GetPrevious();
    virtual ObjectRef GetParent();
    virtual ObjectRef GetFirstChild();
    virtual void DetachWindowEverywhere(winmsg::WindowHandle window);
    virtual std::string GetName() = 0;
    // 0 asks for the object's own group.
    virtual int GetMibGroup(int attributeId) = 0;
    virtual int GetKind();
    virtual CManagedObject* GetRefreshTarget();
    // 0, or -1 when the request thread does not exist.
    virtual int QueueRefresh();
    virtual int Refresh();
    virtual void NotifyWindows();
    virtual int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag);
    virtual void SetExists(bool exists);
    virtual bool RestoreTemplate(const std::string& path);
    virtual bool CreateTemplate(const std::string& path);
    // Writes up to GetValueCount ids; returns how many.
    virtual int GetAttributeIds(std::uint32_t* ids);
    virtual int GetAttributeIndex(std::uint32_t attributeId);
    virtual int GetValueCount();
    virtual int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid);
    virtual int GetAttributeCount();
    virtual bool IsValid();
    virtual bool IsDisplayed();
    virtual void DetachWindow(winmsg::WindowHandle window);
    virtual void EndDisplay();
    virtual int Get(const std::uint32_t* ids, int count);

    // Reference counting (atomic; the last Release deletes).
    int AddRef();
    int Release();
    int RefCount() const { return m_refs.load(); }
    void BeginDisplay();
    int DisplayCount() const { return m_displays.load(); }

    void AllocValues();
    std::int32_t GetInt(std::uint32_t attributeId);
    std::string GetString(std::uint32_t attributeId);
    void GetIpAddress(std::uint32_t attributeId, int& a, int& b, int& c, int& d);
    void AttachWindow(winmsg::WindowHandle window);
    int QueueSetInt(std::uint32_t attributeId, std::int32_t value);
    int QueueSetString(std::uint32_t attributeId, std::string_view text);
    int QueueSetItems(std::vector<SetItem> items);
    void PostCloseToWindows();

    static std::int32_t EncodeIfIndex(int shelf, int slot, int port);
    static int DecodeIfIndex(std::int32_t ifIndex, int& shelfIndex, int& slot, int& port);
    // Column tables are passed with their length so that a count larger than
    // the table never walks past its end.
    static int CollectActiveIds(std::uint32_t* ids, std::span<const AttributeColumn> table, int activeCount,
                                int start);
    static int FindActiveIndex(std::uint32_t attributeId, std::span<const AttributeColumn> table, int activeCount);
    static bool IsColumnActive(const AttributeColumn& entry);
    static int CountActive(std::span<const AttributeColumn> table);

    // Flags (read and written from both threads).
    bool GetNotify() const { return m_notify.load(); }
    void SetNotify(bool on) { m_notify = on; }
    bool GetExists() const { return m_exists.load(); }
    bool IsChanged() const { return m_changed.load(); }
    void SetChanged(bool on) { m_changed = on; }
    bool IsProbing() const { return m_probing.load(); }
    void SetProbing(bool on) { m_probing = on; }
    int GetTemplateMode() const { return m_templateMode.load(); }
    void SetTemplateMode(int mode) { m_templateMode = mode; }
    // Set by the window that starts a template command, run by the next Refresh.
    void RequestCreateTemplate(const std::string& path);
    void RequestRestoreTemplate(const std::string& path);
    void SetReplaceOnNextGet(bool on) { m_replaceOnNextGet = on; }

    // Request-thread side of a GET: stores an answer that matched the request.
    void StoreAnswer(const snmp::VarBindList& bindings);
    void MarkValid() { m_valid = true; }
    int AnsweredCount();
    std::vector<winmsg::WindowHandle> Windows();

    // The object's lock (recursive: pages and the request code re-enter it).
    std::recursive_mutex& Lock() { return m_lock; }

protected:
    // A window that is told about new values without polling the object.
    void AddWindowUnpolled(winmsg::WindowHandle window);
    void RemoveWindowUnpolled(winmsg::WindowHandle window);

private:
    std::vector<winmsg::WindowHandle> m_windows;
    std::atomic<bool> m_valid{false};
    std::atomic<bool> m_notify{true};
    std::atomic<int> m_templateMode{0};
    std::atomic<bool> m_createTemplate{false};
    std::atomic<bool> m_restoreTemplate{false};
    std::atomic<bool> m_exists{false};
    std::atomic<bool> m_changed{true};
    std::atomic<bool> m_probing{false};
    snmp::VarBindList m_values;
    int m_answered = 0;
    std::atomic<bool> m_replaceOnNextGet{true};
    std::string m_templatePath;
    std::recursive_mutex m_lock;
    std::atomic<int> m_refs{0};
    std::atomic<int> m_displays{0};
};

// Creates an object with its first reference and its blank value list, as a
// parent does for a child.
template <class T, class... Args>
Ref<T> MakeObject(Args&&... args) {
    Ref<T> ref(new T(std::forward<Args>(args)...));
    ref->AllocValues();
    return ref;
}

}  // namespace k71q::node
