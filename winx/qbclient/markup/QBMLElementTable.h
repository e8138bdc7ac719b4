#pragma once
// The QBML element table: the 64 elements of the note mark-up, what each may
// contain, which attributes each may carry, of which type and with which
// default.
//
// The program holds the mark-up's definition twice: as this compiled table,
// which the HTML-to-QBML converter reads while it turns a page into a note,
// and as the DTD resource "QBML2" that the validator reads (QBMLValidator.h).
// The two agree element by element and attribute by attribute, with one
// difference: the DTD fixes `xml:space` of `pre` to "preserve" while the
// table accepts any text for it. A test compares them.
//
// Lifecycle. The records and their attribute maps are built on first use of
// CHTMLTag::GetTable (a function-local static, so any code may reach them
// early) and live until exit. The name index, the element handlers and the
// fix-up rules are filled once by the converter's one-time setup, before its
// first Find; afterwards the table is only read and may be read from any
// thread without locking.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string_view>

class CXMLElement;
class CHTMLConvertor;

// The QBML namespace: the fixed `xmlns` of `qb-note`, which is also the
// system identifier of the QBML 2 DTD in a note's DOCTYPE.
inline constexpr char16_t kQBMLNamespace[] = u"http://xml.coralink.halvora.com/pub/qbml2.dtd";
inline constexpr char kQBML2SystemId[] = "http://xml.coralink.halvora.com/pub/qbml2.dtd";
// The system identifier of the first QBML DTD; documents that name it are
// validated against the same DTD.
inline constexpr char kQBML1SystemId[] = "http://xml.coralink.halvora.com/pub/qbml.dtd";
// The root element of every note.
inline constexpr char16_t kQBMLRootElement[] = u"qb-note";

class CHTMLTag {
public:
    // What an element may contain.
    enum class ContentKind : std::uint32_t {
        Mixed,  // text and the elements of its child list
        Empty,  // nothing
    };

    // The type of an attribute's value.
    enum class AttrType : std::uint32_t {
        CData,        // any text
        Enumeration,  // one of CAttrDesc::values, compared exactly
    };

    // How an attribute's absence or invalid value is handled.
    enum class DefaultKind : std::uint32_t {
        Value,     // defaultValue stands in
        Required,  // the attribute must be present
        Implied,   // optional, no default
        Fixed,     // always defaultValue
    };

    // One allowed attribute of an element.
    struct CAttrDesc {
        const char16_t* name;
        AttrType type;
        const char16_t* const* values;  // null-terminated list for an enumeration, else null
        DefaultKind defaultKind;
        const char16_t* defaultValue;   // for Value and Fixed, else null
    };

    // One value-change rule for an attribute of an element, owned by the
    // element's record. An empty match value matches every value; the
    // converter decides whether a rule applies and then calls Apply.
    struct CAttrFixup {
        explicit CAttrFixup(const char16_t* matchValue) : match(matchValue) {}
        virtual ~CAttrFixup() = default;
        CAttrFixup(const CAttrFixup&) = delete;
        CAttrFixup& operator=(const CAttrFixup&) = delete;

        // Changes the attribute of the element. True while the attribute is
        // still there afterwards: a rule that removed it ends the list of
        // rules for that attribute.
        virtual bool Apply(CXMLElement& element, const CString& attribute) const = 0;

        CString match;
    };

    // Removes the attribute.
    struct CRemoveAttrValue : CAttrFixup {
        using CAttrFixup::CAttrFixup;
        bool Apply(CXMLElement& element, const CString& attribute) const override;
    };

    // Sets the attribute's value to the replacement.
    struct CReplaceAttrValue : CAttrFixup {
        CReplaceAttrValue(const char16_t* matchValue, const char16_t* replacementValue)
            : CAttrFixup(matchValue), replacement(replacementValue) {}
        bool Apply(CXMLElement& element, const CString& attribute) const override;

        CString replacement;
    };

    // An element handler, an operation of the converter. Its answer is one
    // of the Handler* results below.
    using Handler = int (CHTMLConvertor::*)(CXMLElement& element);
    static constexpr int kHandlerContinue = 0;     // go on with the element
    static constexpr int kHandlerLookUpAgain = 1;  // the element was renamed
    static constexpr int kHandlerUnwrap = 2;       // replace the element by its children

    // Allowed attributes by name, in plain UTF-16 code-unit order.
    using AttributeMap = std::map<std::u16string_view, CAttrDesc, std::less<>>;
    // Fix-up rules by attribute name, in code-unit order; each list in the
    // order the rules were added.
    using FixupMap = std::map<CString, std::list<std::unique_ptr<CAttrFixup>>>;

    CHTMLTag(int id, const char16_t* name, ContentKind contentKind, const char16_t* contentModel,
             AttributeMap attributes, const int* children, std::size_t childCount);
    CHTMLTag(const CHTMLTag&) = delete;
    CHTMLTag& operator=(const CHTMLTag&) = delete;
    CHTMLTag(CHTMLTag&&) = default;
    ~CHTMLTag() = default;

    // ---- The table

    // The 64 records in id order (ids 1 to 64).
    static std::span<CHTMLTag> GetTable();
    // Builds the name index; run once, before the first Find (the
    // converter's one-time setup does).
    static void BuildIndex();
    // The record whose name equals `name` exactly, or null.
    static CHTMLTag* Find(std::u16string_view name);
    // The hash the name index uses (FNV-1 over the low byte of each code unit).
    static std::uint32_t HashName(std::u16string_view name);
    // Appends a fix-up, which the record then owns, to the list of the
    // named element's attribute. False when there is no such element (the
    // fix-up is then dropped).
    static bool AddAttrFixup(std::u16string_view elementName, const char16_t* attribute,
                             std::unique_ptr<CAttrFixup> fixup);

    // ---- One record

    // Whether an element of that id may stand directly in this one
    // (binary search of the child list).
    bool AllowsChild(int childId) const;
    // The allowed attribute of that name, or null.
    const CAttrDesc* FindAttribute(std::u16string_view attribute) const;
    // Whether `value` is one of the values an enumeration attribute allows
    // (exact comparison); true for character data.
    static bool IsAllowedValue(const CAttrDesc& attribute, std::u16string_view value);

    int id;
    const char16_t* name;
    ContentKind contentKind;
    const char16_t* contentModel;  // the content model as DTD text
    AttributeMap attributes;
    const int* children;           // ascending ids, or null
    std::size_t childCount;
    Handler handler = nullptr;
    std::uint32_t hash = 0;
    CHTMLTag* chain = nullptr;     // next record in the same bucket of the name index
    FixupMap fixups;

    static constexpr std::size_t kRecordCount = 64;
    static constexpr std::size_t kIndexBuckets = 368;
};
