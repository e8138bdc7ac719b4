#include "qbclient/markup/QBMLValidator.h"

#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/UrlCheck.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/resources/ResourceData.h"

#include "platform/Folders.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/xmlreader.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The XHTML 1.0 entity sets the DTD pulls in: the resource that holds each
// and the W3C identifier the DTD names it by.
struct EntitySet {
    const char16_t* resource;
    const char* systemId;
};
constexpr EntitySet kEntitySets[] = {
    {u"xhtml-lat1.ent", "http://www.w3.org/TR/xhtml1/DTD/xhtml-lat1.ent"},
    {u"xhtml-symbol.ent", "http://www.w3.org/TR/xhtml1/DTD/xhtml-symbol.ent"},
    {u"xhtml-markup-chars.ent", "http://www.w3.org/TR/xhtml1/DTD/xhtml-special.ent"},
};

// System identifier -> the resource text, NUL-terminated. libxml2 reads the
// texts in place, so an entry is never replaced or removed once made: the
// first registration of an identifier wins and stays until exit.
class CResourceMap {
public:
    void Add(std::string identifier, std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_texts.emplace(std::move(identifier), std::move(text));
    }
    const char* Find(std::string_view identifier) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_texts.find(identifier);
        return found == m_texts.end() ? nullptr : found->second.c_str();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_texts;
};

CResourceMap& ResourceMap()
{
    static CResourceMap map;
    return map;
}

// Maps the text of a resource under a system identifier; false when the
// resource is missing.
bool MapResource(const char16_t* resourceName, const char* systemId)
{
    CBuffer data;
    if (!LoadResourceData(data, resourceName)) {
        return false;
    }
    // libxml2 reads the text up to its NUL; the string keeps one after it.
    ResourceMap().Add(systemId, std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()));
    return true;
}

// The validation running on this thread, if any.
thread_local CQBMLValidator* t_validation = nullptr;
thread_local int t_validationDepth = 0;

bool IsQBMLDtdIdentifier(const char* url)
{
    return std::strcmp(url, kQBML2SystemId) == 0 || std::strcmp(url, kQBML1SystemId) == 0;
}

// The QBML DTD with its three entity sets, read once per process.
//
// Reading them is most of the work of validating a note: some hundred
// element declarations whose content lists name every inline and block
// element, each checked on arrival, and the entity sets. So they are read
// once, and a validation borrows a DTD made from what was read, as the
// external subset of its document, and gives it back afterwards.
//
// A DTD serves one validation at a time, because libxml2 writes into the
// declarations it validates against (an entity keeps its expansion, in the
// dictionary of the document that expanded it); a validation that finds
// every DTD lent out gets a new one. Giving one back undoes what the
// validation wrote (see CBorrowedDtd).
//
// The attribute declarations are not kept: each validation reads them from
// their text, since reading them is what tells the parser which values to
// normalise and which defaults to add.
//
// DTDs are copied only while more validations run at once than ever before:
// besides the time, libxml2 (2.9) does not free all of a copy's content
// models when the copy is freed.
class CKeptDtd {
public:
    CKeptDtd() = default;
    CKeptDtd(const CKeptDtd&) = delete;
    CKeptDtd& operator=(const CKeptDtd&) = delete;
    ~CKeptDtd()
    {
        for (xmlDtdPtr dtd : m_idle) {
            xmlFreeDtd(dtd);
        }
        xmlFreeDtd(m_template);
        xmlFreeDoc(m_holder);
    }

    // Reads the DTD; the resource map must be filled. Without it (a
    // resource missing) validations read the DTD as they would otherwise.
    void Read()
    {
        const std::string text = std::string("<!DOCTYPE qb-note SYSTEM \"") + kQBML2SystemId + "\"><qb-note/>";
        {
            CQBMLValidator::InstallEntityLoader();
            CQBMLValidator::COwnValidationScope scope(nullptr);
            m_holder = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                     XML_PARSE_DTDLOAD | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        }
        xmlDtdPtr read = m_holder ? m_holder->extSubset : nullptr;
        if (!read || !DumpAttributeDeclarations(read)) {
            return;
        }
        // The template leaves the attribute declarations out.
        void* attributes = read->attributes;
        read->attributes = nullptr;
        m_template = xmlCopyDtd(read);
        read->attributes = attributes;
        if (m_template) {
            DropComments(m_template);
        }
    }

    bool IsRead() const { return m_template != nullptr; }
    // The attribute declarations, to be read into a borrowed DTD.
    const char* GetAttributeDeclarations() const { return m_attributeDeclarations.c_str(); }

    // A DTD of the element, entity and notation declarations; null when
    // there is none to lend.
    xmlDtdPtr Borrow()
    {
        std::lock_guard lock(m_mutex);
        if (!m_template) {
            return nullptr;
        }
        if (m_idle.empty()) {
            return xmlCopyDtd(m_template);
        }
        xmlDtdPtr dtd = m_idle.back();
        m_idle.pop_back();
        return dtd;
    }

    // Takes back a DTD as Borrow lent it.
    void GiveBack(xmlDtdPtr dtd)
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(dtd);
    }

private:
    // The attribute declarations as text, in the order read. False when a
    // default value would not read back the same (a reference or a "<" in it).
    bool DumpAttributeDeclarations(xmlDtdPtr dtd)
    {
        std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
        if (!buffer) {
            return false;
        }
        for (xmlNodePtr node = dtd->children; node; node = node->next) {
            if (node->type != XML_ATTRIBUTE_DECL) {
                continue;
            }
            auto* attribute = reinterpret_cast<xmlAttributePtr>(node);
            const auto* value = reinterpret_cast<const char*>(attribute->defaultValue);
            if (value && std::strpbrk(value, "&<")) {
                return false;
            }
            xmlDumpAttributeDecl(buffer.get(), attribute);
        }
        m_attributeDeclarations.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
        return true;
    }

    static void DropComments(xmlDtdPtr dtd)
    {
        for (xmlNodePtr node = dtd->children; node;) {
            xmlNodePtr next = node->next;
            if (node->type == XML_COMMENT_NODE) {
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
            node = next;
        }
    }

    xmlDocPtr m_holder = nullptr;    // owns what was read
    xmlDtdPtr m_template = nullptr;  // what each new DTD is copied from
    std::string m_attributeDeclarations;
    std::mutex m_mutex;
    std::vector<xmlDtdPtr> m_idle;   // DTDs given back
};

CKeptDtd& KeptDtd()
{
    static CKeptDtd dtd;
    return dtd;
}

// Set once the DTD has been read (or found missing).
std::atomic<bool> g_keptDtdReady{false};

void FillResourceMapOnce()
{
    static std::once_flag filled;
    std::call_once(filled, [] {
        CQBMLValidator::RegisterResource(kQBML2SystemId, nullptr);
        CQBMLValidator::RegisterResource(kQBML2SystemId, kQBML1SystemId);
        for (const EntitySet& set : kEntitySets) {
            MapResource(set.resource, set.systemId);
        }
        KeptDtd().Read();
        g_keptDtdReady = true;
    });
}

std::mutex g_loaderMutex;
xmlExternalEntityLoader g_previousLoader = nullptr;

xmlParserInputPtr LoadEntityOrThrow(const char* url, const char* publicId, xmlParserCtxtPtr context)
{
    if (t_validationDepth == 0) {
        xmlExternalEntityLoader previous;
        {
            std::lock_guard lock(g_loaderMutex);
            previous = g_previousLoader;
        }
        return previous ? previous(url, publicId, context) : nullptr;
    }
    // The QBML DTD as the external subset of the document one of our
    // validations reads: a kept DTD, and its attribute declarations to read.
    if (url && t_validation && context && context->myDoc && !context->myDoc->extSubset && g_keptDtdReady &&
        IsQBMLDtdIdentifier(url) && t_validation->LendKeptDtd(context->myDoc, url)) {
        return xmlNewStringInputStream(context,
                                       reinterpret_cast<const xmlChar*>(KeptDtd().GetAttributeDeclarations()));
    }
    if (const char* text = url ? ResourceMap().Find(url) : nullptr) {
        return xmlNewStringInputStream(context, reinterpret_cast<const xmlChar*>(text));
    }
    if (t_validation) {
        CString message;
        message.Format(u"The external entity \"%S\" is not available.", url ? url : "");
        t_validation->AddMessage(message);
    }
    return nullptr;
}

// Nothing may unwind into libxml2: an entity that cannot be looked up is
// not available, which fails the validation that asked for it.
xmlParserInputPtr LoadEntity(const char* url, const char* publicId, xmlParserCtxtPtr context) noexcept
{
    try {
        return LoadEntityOrThrow(url, publicId, context);
    } catch (...) {
        return nullptr;
    }
}

// Installed before main(), so that no parse of this process runs before it.
struct EntityLoaderInstaller {
    EntityLoaderInstaller() { CQBMLValidator::InstallEntityLoader(); }
} g_entityLoaderInstaller;

// Nothing may unwind into libxml2: a message that cannot be kept is lost.
void OnReaderError(void* context, const char* message, xmlParserSeverities, xmlTextReaderLocatorPtr) noexcept
{
    if (!message) {
        return;
    }
    try {
        std::string text(message);
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
        static_cast<CQBMLValidator*>(context)->AddMessage(CString(std::string_view(text)));
    } catch (...) {
    }
}

struct ReaderDeleter {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using ReaderPtr = std::unique_ptr<xmlTextReader, ReaderDeleter>;

bool EqualsNoCaseAscii(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// ---- The prolog test

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::size_t SkipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsXmlSpace(text[at])) {
        ++at;
    }
    return at;
}

bool StartsAt(std::string_view text, std::size_t at, std::string_view what)
{
    return text.substr(at, what.size()) == what;
}

}  // namespace

bool IsAcceptedQBMLDocType(std::string_view text, CString& problem)
{
    std::size_t at = StartsAt(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    // Comments and processing instructions (the XML declaration among them)
    // may stand before the declaration.
    for (;;) {
        at = SkipSpace(text, at);
        std::string_view end;
        if (StartsAt(text, at, "<!--")) {
            end = "-->";
        } else if (StartsAt(text, at, "<?")) {
            end = "?>";
        } else {
            break;
        }
        const std::size_t close = text.find(end, at + 2);
        if (close == std::string_view::npos) {
            return true;  // not well-formed: the reader says so
        }
        at = close + end.size();
    }
    if (!StartsAt(text, at, "<!DOCTYPE")) {
        return true;
    }
    problem = u"The document type declaration is not the one of QBML.";
    std::size_t next = at + 9;
    std::size_t afterKeyword = SkipSpace(text, next);
    if (afterKeyword == next || !StartsAt(text, afterKeyword, "qb-note")) {
        return false;
    }
    next = afterKeyword + 7;
    std::size_t afterName = SkipSpace(text, next);
    if (afterName == next || !StartsAt(text, afterName, "SYSTEM")) {
        return false;
    }
    next = afterName + 6;
    std::size_t literal = SkipSpace(text, next);
    if (literal == next || literal >= text.size() || (text[literal] != '"' && text[literal] != '\'')) {
        return false;
    }
    const std::size_t closeQuote = text.find(text[literal], literal + 1);
    if (closeQuote == std::string_view::npos) {
        return false;
    }
    const std::string_view id = text.substr(literal + 1, closeQuote - literal - 1);
    if (id != kQBML2SystemId && id != kQBML1SystemId) {
        return false;
    }
    const std::size_t close = SkipSpace(text, closeQuote + 1);
    if (close < text.size() && text[close] == '[') {
        problem = u"A document type declaration with an internal subset is not allowed in QBML.";
        return false;
    }
    if (close >= text.size() || text[close] != '>') {
        return false;
    }
    problem.Empty();
    return true;
}

CQBMLValidator::COwnValidationScope::COwnValidationScope(CQBMLValidator* validator) : m_previous(t_validation)
{
    t_validation = validator;
    ++t_validationDepth;
}

CQBMLValidator::COwnValidationScope::~COwnValidationScope()
{
    --t_validationDepth;
    t_validation = m_previous;
}

void CQBMLValidator::InstallEntityLoader()
{
    std::lock_guard lock(g_loaderMutex);
    const xmlExternalEntityLoader current = xmlGetExternalEntityLoader();
    if (current != &LoadEntity) {
        g_previousLoader = current;
        xmlSetExternalEntityLoader(&LoadEntity);
    }
}

bool CQBMLValidator::RegisterResource(const char* identifier, const char* alias)
{
    if (!identifier) {
        return false;
    }
    const char* slash = std::strrchr(identifier, '/');
    if (!slash) {
        return false;
    }
    const CString name{std::string_view(slash + 1)};
    return MapResource(name.GetString(), alias ? alias : identifier);
}

void CQBMLValidator::AddMessage(const CString& text)
{
    if (!text.IsEmpty()) {
        m_messages.push_back(text);
    }
}

bool CQBMLValidator::Validate(const char* text, int length, DWORD flags)
{
    m_errorCode = kValid;
    m_messages.clear();
    if (!text) {
        m_errorCode = kSetupFailed;
        return false;
    }
    const std::size_t size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);

    const std::string baseUrl = winx::GetModuleFilePath().ToUtf8();
    if (baseUrl.empty()) {
        m_errorCode = kSetupFailed;
        return false;
    }

    CString problem;
    if (!IsAcceptedQBMLDocType(std::string_view(text, size), problem)) {
        AddMessage(problem);
        m_errorCode = kInvalid;
        return false;
    }

    if (size > static_cast<std::size_t>(INT_MAX)) {
        m_errorCode = kSetupFailed;
        return false;
    }
    FillResourceMapOnce();
    InstallEntityLoader();
    COwnValidationScope scope(this);
    ReaderPtr reader(xmlReaderForMemory(text, static_cast<int>(size), baseUrl.c_str(), "UTF-8",
                                        XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID));
    if (!reader) {
        m_errorCode = kSetupFailed;
        return false;
    }
    xmlTextReaderSetErrorHandler(reader.get(), &OnReaderError, this);
    const bool readToEnd = ReadAll(reader.get(), (flags & kExtraChecks) != 0);
    if (xmlTextReaderIsValid(reader.get()) != 1) {
        m_errorCode = kInvalid;
    } else if (!readToEnd) {
        m_errorCode = kStoppedEarly;
    }
    GiveBackKeptDtd();
    return m_errorCode == kValid;
}

bool CQBMLValidator::LendKeptDtd(xmlDoc* document, const char* systemId)
{
    if (m_keptDtd) {
        return false;
    }
    xmlDtdPtr dtd = KeptDtd().Borrow();
    if (!dtd) {
        return false;
    }
    xmlFree(const_cast<xmlChar*>(dtd->SystemID));
    dtd->SystemID = xmlStrdup(reinterpret_cast<const xmlChar*>(systemId));
    xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(dtd), document);
    document->extSubset = dtd;
    m_keptDtd = dtd;
    m_keptDtdDocument = document;
    return true;
}

namespace {

// Forgets the expansion an entity kept, freeing it when the entity owns it.
// The document whose dictionary holds its texts is still alive.
void ForgetExpansion(void* payload, void*, const xmlChar*)
{
    auto* entity = static_cast<xmlEntityPtr>(payload);
    if (entity->children && entity->owner == 1) {
        xmlFreeNodeList(entity->children);
    }
    entity->children = nullptr;
    entity->last = nullptr;
    entity->owner = 0;
    entity->checked = 0;
}

void ForgetAttributes(void* payload, void*, const xmlChar*)
{
    static_cast<xmlElementPtr>(payload)->attributes = nullptr;
}

}  // namespace

void CQBMLValidator::GiveBackKeptDtd()
{
    if (!m_keptDtd) {
        return;
    }
    // Undo what the validation wrote while its document, whose dictionary
    // holds the texts, is still alive: the expansions the entities kept and
    // the attribute declarations read.
    xmlDtdPtr dtd = m_keptDtd;
    if (dtd->entities) {
        xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), ForgetExpansion, nullptr);
    }
    for (xmlNodePtr node = dtd->children; node;) {
        xmlNodePtr next = node->next;
        if (node->type == XML_ATTRIBUTE_DECL) {
            xmlUnlinkNode(node);
        }
        node = next;
    }
    if (dtd->elements) {
        xmlHashScan(static_cast<xmlHashTablePtr>(dtd->elements), ForgetAttributes, nullptr);
    }
    if (dtd->attributes) {
        xmlFreeAttributeTable(static_cast<xmlAttributeTablePtr>(dtd->attributes));
        dtd->attributes = nullptr;
    }
    if (m_keptDtdDocument->extSubset == dtd) {
        m_keptDtdDocument->extSubset = nullptr;
    }
    xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(dtd), nullptr);
    KeptDtd().GiveBack(dtd);
    m_keptDtd = nullptr;
    m_keptDtdDocument = nullptr;
}

bool CQBMLValidator::ReadAll(void* readerHandle, bool extraChecks)
{
    auto* reader = static_cast<xmlTextReaderPtr>(readerHandle);
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        if (!extraChecks) {
            continue;
        }
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_CDATA) {
            AddMessage(u"CDATA sections are not allowed in QBML.");
            return false;
        }
        if (type == XML_READER_TYPE_ELEMENT && xmlTextReaderHasAttributes(reader) == 1) {
            if (!CheckElementAttributes(reader)) {
                return false;
            }
        }
    }
    return status == 0;
}

bool CQBMLValidator::CheckElementAttributes(void* readerHandle)
{
    auto* reader = static_cast<xmlTextReaderPtr>(readerHandle);
    const xmlChar* elementName = xmlTextReaderConstName(reader);
    if (!elementName || !*elementName) {
        AddMessage(u"Empty element name is not allowed.");
        return false;
    }
    // The name belongs to the reader's dictionary and outlives the moves.
    const char* element = reinterpret_cast<const char*>(elementName);
    bool passed = true;
    for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1 && passed;
         more = xmlTextReaderMoveToNextAttribute(reader)) {
        passed = CheckAttribute(element, reinterpret_cast<const char*>(xmlTextReaderConstName(reader)),
                                reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
    }
    xmlTextReaderMoveToElement(reader);
    return passed;
}

bool CQBMLValidator::CheckAttribute(const char* element, const char* attribute, const char* value)
{
    if (!attribute || !*attribute) {
        CString message;
        message.Format(u"Element \"%S\" has an attribute with empty name.", element);
        AddMessage(message);
        return false;
    }
    const bool isHref = EqualsNoCaseAscii(attribute, "href");
    if (!isHref && !EqualsNoCaseAscii(attribute, "src")) {
        return true;
    }
    CString message;
    if (!value || !*value) {
        message.Format(u"Element \"%S\" has an empty attribute \"%S\".", element, attribute);
        AddMessage(message);
        return false;
    }
    CString url{std::string_view(value)};
    url.Trim();
    if (!url.IsEmpty() && url[0] == u'#') {
        if (isHref) {
            return true;
        }
        message.Format(u"Element \"%S\", attribute \"%S\" may not start with #", element, attribute);
        AddMessage(message);
        return false;
    }
    const int code = ValidateLinkUrl(url.View());
    if (code == kLinkCheckValid || (code == kLinkCheckEmpty && EqualsNoCaseAscii(element, "img"))) {
        return true;
    }
    message.Format(u"Element \"%S\", attribute \"%S\", URL \"%s\" error: %s", element, attribute, url.GetString(),
                   GetLinkCheckResultText(code).GetString());
    AddMessage(message);
    return false;
}
