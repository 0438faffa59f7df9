#pragma once
// A configuration page that is nothing but integer fields: slots read while
// the page is clean, shown with the shown flag down, edited locally, and sent
// by Apply Changes (1054) as one SET of the fields that differ from the node.
//
// How a page declares itself: three constant tables and a variant.
//
//   - FieldGroup: group boxes (or plain grids: no id, no caption), each at
//     row/column of its parent's grid (parent -1 is the page itself).
//   - FieldLabel: static texts (row labels, column headers) at row/column of
//     a group's grid.
//   - FieldDef: one field per entry, in the order Apply sends them (the
//     SET's binding order). Each names its group cell, control id (the first
//     button's for a radio group), attribute (0: none, never read or sent),
//     kind, conversion and the variant masks in which it is shown, enabled,
//     read and sent. A cell that is read but never sent has sent = 0
//     (and readOnly where the user may not type into it: such a cell is
//     never re-read from its control). A field that keeps one control for
//     two attributes names the second altAttribute.
//
// The variant of a page is a bit set: the port's card type
// (CardVariant(type)) and, for the ports of T1/E1 cards, kVariantImux,
// kVariantDs1 or kVariantE1; kVariantTrunkPort marks a trunk port. A mask
// matches when it shares a bit with the page's variant, so masks name what
// takes part (kVariantDs1 | kVariantE1, not ~kVariantImux: a port's variant
// carries its card bit too).
//
// Kinds: a radio group's slot is the value of its checked button (n-th
// button = n, anything else checks none); a check box is checked when its
// slot is checkedValue (checkedUnlessOff: anything but uncheckedValue), and
// a box the user leaves as shown keeps the node's value; a combo's slot is
// the node value, shown as the entry with that value. A combo that shows no
// selection is never sent.
//
// Conversion: the slot holds what the field shows, node value / scale
// (truncated toward zero) + offset; Apply sends (slot - offset) * scale.
// An unsigned field takes the node's 32 bits as 0 to 4294967295 and sends
// them back unchanged. A value whose sent form does not fit is refused.
//
// Only what the user can edit is re-read: a greyed, hidden or read-only
// field keeps what the node gave, and Apply sends it only when the page's
// own rule changed it. Re-reading is all or nothing: when one field does
// not convert, no slot changes; at Apply the page prompts, puts the focus on
// that field, sends nothing and stays dirty. Losing the focus re-reads
// silently.
//
// A page keeps in code only its own rules, through the hooks OnInitFields,
// AfterRead, BeforeShow, AfterShow and OnFieldChanged. The pages of
// pages/DslPages.cpp show every part of it.
#include <QtCore/QSize>

#include <cstdint>
#include <span>
#include <vector>

#include "pages/QueuePages.h"

class QGridLayout;
class QGroupBox;

namespace k71q::node {
class CPort;
}

namespace k71q::pages {

using Variants = std::uint64_t;
inline constexpr Variants kAllVariants = ~Variants{0};
constexpr Variants CardVariant(int cardType) {
    return cardType >= 0 && cardType < 48 ? Variants{1} << cardType : Variants{0};
}
template <class... Types>
constexpr Variants CardVariants(Types... types) {
    return (CardVariant(types) | ...);
}
inline constexpr Variants kVariantTrunkPort = Variants{1} << 59;
inline constexpr Variants kVariantImux = Variants{1} << 60;
inline constexpr Variants kVariantDs1 = Variants{1} << 61;
inline constexpr Variants kVariantE1 = Variants{1} << 62;

// The variant bits of a port of `cardType` (the port may be null).
Variants PortVariants(node::CPort* port, int cardType);

enum class FieldKind {
    Signed,    // edit, any integer
    Unsigned,  // edit, a non-negative integer
    Radio,     // buttons in value order: the n-th button is value n
    Check,     // check box: checkedValue / uncheckedValue
    Combo,     // drop-down list: each entry's value
};

// A radio button ({id, caption}) or a combo entry ({0, text, value}). A
// button may be hidden or greyed in some variants of its group.
struct FieldChoice {
    int id = 0;
    const char* text = "";
    int value = 0;
    Variants shown = kAllVariants;
    Variants enabled = kAllVariants;
};

struct FieldGroup {
    int id = 0;  // group box id (0: none)
    const char* caption = "";  // empty with id 0: a plain grid without a box
    int parent = -1;  // index of the enclosing group; -1: the page
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    Variants shown = kAllVariants;
    Variants enabled = kAllVariants;
    const char* altCaption = nullptr;  // the caption in the altIn variants
    Variants altIn = 0;
};

struct FieldLabel {
    int group = 0;  // index into the group table
    int id = 0;
    const char* caption = "";
    int row = 0, column = 0, columnSpan = 1;
    bool centred = false;  // column headers
    Variants shown = kAllVariants;
    Variants enabled = kAllVariants;
    const char* altCaption = nullptr;
    Variants altIn = 0;
};

struct FieldDef {
    int group = 0;
    int row = 0, column = 0, columnSpan = 1;
    int id = 0;  // the control; a radio group's first button
    std::uint32_t attribute = 0;
    FieldKind kind = FieldKind::Signed;
    std::span<const FieldChoice> choices{};     // radio buttons, combo entries
    std::span<const FieldChoice> altChoices{};  // combo entries in the altIn variants
    Variants altIn = 0;
    int scale = 1;   // 1000: bit/s shown as kbit/s
    int offset = 0;  // shown = value / scale + offset
    const char* caption = "";  // check box text
    int checkedValue = 1, uncheckedValue = 0;
    bool checkedUnlessOff = false;  // a check box ticked for every value but uncheckedValue
    Variants shown = kAllVariants;
    Variants enabled = kAllVariants;
    Variants read = kAllVariants;
    Variants sent = kAllVariants;
    Variants readOnly = 0;  // an edit with the read-only style (shown, not greyed)
    std::uint32_t altAttribute = 0;  // the attribute in the altIn variants
};

struct FieldTable {
    std::span<const FieldGroup> groups;
    std::span<const FieldLabel> labels;
    std::span<const FieldDef> fields;
};

class CFieldPage : public CLaidOutPage {
    Q_OBJECT
public:
    // `templateSize` is the template's size in template pixels (a minimum).
    CFieldPage(int templateId, unsigned captionId, node::CManagedObject* object, Variants variant, FieldTable table,
               QSize templateSize);

    void ReadValues() override;
    void ShowValues() override;

    Variants Variant() const { return m_variant; }
    bool In(Variants mask) const { return (mask & m_variant) != 0; }
    // The slot of the field whose control (or first button) has that id; 0 when none.
    std::int32_t Slot(int controlId) const;
    // How many items one Apply can send on this variant (the change buffer's size).
    int SendableCount() const;

    static constexpr const char* kNotInteger = "Please enter an integer.";
    static constexpr const char* kNotPositive = "Please enter a positive integer.";

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;

    // Hooks of a page's own rules.
    virtual void OnInitFields() {}
    virtual void AfterRead() {}
    virtual void BeforeShow() {}
    virtual void AfterShow() {}
    // A user change took field `controlId`'s new value (after the slot changed).
    virtual void OnFieldChanged(int /*controlId*/) {}

    const FieldDef* Field(int controlId) const;
    void SetSlot(int controlId, std::int32_t value);
    // Writes a field's slot into its control (shown flag handled by the caller).
    void ShowField(int controlId);
    // Re-reads one field's control into `value`; false when it does not convert.
    bool TakeField(int controlId, std::int32_t& value) const;
    // Re-reads every field the variant uses; all or nothing. With `prompt`,
    // a failure tells the user and focuses the field.
    bool TakeFields(bool prompt);
    void Apply();
    bool Exchanged(const FieldDef& f) const { return In(f.shown) && In(f.read | f.sent); }
    // Shown, enabled (its group too) and not read-only: the user can change it.
    bool UserCanEdit(const FieldDef& f) const;
    // The attribute that the field reads and sends in this variant.
    std::uint32_t AttributeOf(const FieldDef& f) const {
        return f.altAttribute != 0 && In(f.altIn) ? f.altAttribute : f.attribute;
    }

private:
    int IndexOf(int controlId) const;
    bool Convert(const FieldDef& f, std::int32_t& value, bool& notInteger) const;
    std::span<const FieldChoice> Choices(const FieldDef& f) const;
    void OnRadioClicked(std::size_t field, int button);

    Variants m_variant;
    FieldTable m_table;
    std::vector<std::int32_t> m_slots;
    std::vector<std::int32_t> m_readSlots;  // the slots as the last read left them
    std::vector<QGroupBox*> m_groupBoxes;
};

}  // namespace k71q::pages
