#pragma once
// CQBMLValidator: whether a UTF-8 text is valid QBML, before it is stored or
// pasted.
//
// libxml2's validating reader reads the text against the QBML DTD, which the
// validator serves from the program's resources together with the three
// XHTML entity sets the DTD pulls in ("QBML2.DTD", "XHTML_LAT1.ENT",
// "XHTML_SYMBOL.ENT", "XHTML_SPECIAL.ENT"; a program that validates embeds
// them, see this directory's CMakeLists.txt). On request it adds checks the
// DTD cannot express: no CDATA sections, no attribute without a name, and
// `href` and `src` values that pass the link check (UrlCheck.h).
//
// Outside input never reaches a file or the network through the validator:
// - A document type declaration other than the exact QBML one (the root
//   `qb-note` and the QBML 2 or QBML 1 system identifier, nothing else) is
//   refused before libxml2 sees the text, so no document can bring an
//   internal subset that declares attributes or entities of its own.
// - libxml2's process-wide external entity loader is ours. While one of our
//   validations runs on a thread it serves the five mapped identifiers and
//   refuses everything else; at any other time it hands the request to the
//   loader that was installed before it, so other libxml2 users of the
//   process keep their behaviour. It is installed when the program starts
//   (by a static initialiser of this library, before any parse) and again by
//   every validation should someone have replaced it since.
//
// Validations may run on any thread, each with its own validator.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBMLValidator {
public:
    // Flags of Validate.
    static constexpr DWORD kExtraChecks = 0x1;

    // Error codes.
    static constexpr int kValid = 0;
    static constexpr int kSetupFailed = 1;   // no program path, or the reader could not be made
    static constexpr int kInvalid = 2;       // not valid against the DTD
    static constexpr int kStoppedEarly = 3;  // not well-formed, or an extra check failed

    CQBMLValidator() = default;
    CQBMLValidator(const CQBMLValidator&) = delete;
    CQBMLValidator& operator=(const CQBMLValidator&) = delete;

    // True when `text` (UTF-8; `length` in bytes, or -1 up to the first NUL)
    // is valid QBML. Every call starts with code 0 and no messages.
    bool Validate(const char* text, int length, DWORD flags);

    int GetErrorCode() const { return m_errorCode; }
    // The problems found, in the order met.
    const std::vector<CString>& GetMessages() const { return m_messages; }
    // Appends a message; an empty text is not added.
    void AddMessage(const CString& text);

    // Loads the resource named by the identifier's last path segment and
    // maps it under `alias`, or under the identifier when `alias` is null.
    // False when the identifier has no slash or the resource is missing. An
    // identifier already mapped keeps its first text (the loader may be
    // reading it). The first validation maps the five identifiers QBML needs.
    static bool RegisterResource(const char* identifier, const char* alias);

    // Installs the entity loader (see above); harmless to call again.
    static void InstallEntityLoader();

    // Marks the calling thread as running one of our validations while it
    // lives: the entity loader then serves only the mapped identifiers.
    // Validate uses it; tests use it to watch the loader alone.
    class COwnValidationScope {
    public:
        explicit COwnValidationScope(CQBMLValidator* validator);
        ~COwnValidationScope();
        COwnValidationScope(const COwnValidationScope&) = delete;
        COwnValidationScope& operator=(const COwnValidationScope&) = delete;

    private:
        CQBMLValidator* m_previous;
    };

    // The kept QBML DTD (read once per process) as the external subset of
    // the document this validator reads; false when there is none to lend
    // or it already has one. The entity loader calls it; Validate gives the
    // DTD back when the reading is over.
    bool LendKeptDtd(struct _xmlDoc* document, const char* systemId);

private:
    void GiveBackKeptDtd();
    bool ReadAll(void* reader, bool extraChecks);
    bool CheckElementAttributes(void* reader);
    bool CheckAttribute(const char* element, const char* attribute, const char* value);

    int m_errorCode = kValid;
    std::vector<CString> m_messages;
    struct _xmlDtd* m_keptDtd = nullptr;
    struct _xmlDoc* m_keptDtdDocument = nullptr;
};

// The QBML prolog test that runs before libxml2 sees a document: true when
// the text has no document type declaration or exactly the QBML one;
// otherwise false and `problem` says why.
bool IsAcceptedQBMLDocType(std::string_view text, CString& problem);
