#pragma once
// CLimitsValidator: tests of user-entered names, titles, queries, addresses
// and link targets against the service's limits, the limit values the note
// database falls back on, and two tests of resource MIME types.
//
// Every check gives a result code: 0 valid, 1 empty, 2 too short, 3 too
// long, 4 too many (callers use it for counts; no check here gives it), 5
// does not match the pattern ("has invalid characters"), 6 a value that is
// not allowed. Lengths count UTF-16 units; patterns are PCRE regular
// expressions matched against the UTF-8 form of the whole text.

#include "platform/String.h"
#include "platform/Types.h"

#include <set>
#include <string>

enum LimitsResult : int {
    LIMITS_VALID = 0,
    LIMITS_EMPTY = 1,
    LIMITS_TOO_SHORT = 2,
    LIMITS_TOO_LONG = 3,
    LIMITS_TOO_MANY = 4,
    LIMITS_INVALID_CHARACTERS = 5,
    LIMITS_INVALID_VALUE = 6,
};

// The pattern anchored at both ends: an empty pattern becomes "^$", "^" is
// put in front and "$" after when missing.
std::string AnchorRegexPattern(const std::string& pattern);

// "application/pdf" and the indexable document types (exact comparison).
bool IsIndexableMimeType(const CString& mimeType);
// The same types as a set of UTF-8 texts: the resources whose text the
// program indexes.
std::set<std::string> GetIndexableMimeTypes();
// "application/wps-writer", "application/pdf", the indexable document types
// and the resource types (exact), and any type that starts, ignoring case,
// with an indexable document type.
bool IsKnownResourceMimeType(const CString& mimeType);

class CLimitsValidator {
public:
    // Below `minLength`: 1 when the minimum is 1 or less, else 2; above
    // `maxLength`: 3; else 0 when the text matches `pattern`, else 5.
    static int ValidateText(const CString& text, int minLength, int maxLength, const char* pattern);

    static int ValidateEmail(const CString& text);
    static int ValidateNoteTitle(const CString& text);
    static int ValidateNotebookName(const CString& text);
    // An empty stack name is valid.
    static int ValidateNotebookStack(const CString& text);
    // "." and ".." give 6.
    static int ValidatePublishingUri(const CString& text);
    static int ValidatePublishingDescription(const CString& text);
    static int ValidateSavedSearchName(const CString& text);
    static int ValidateSearchQuery(const CString& text);
    static int ValidateTagName(const CString& text);
    static int ValidateUsername(const CString& text);
    static int ValidatePassword(const CString& text);
    static int ValidateWorkspaceName(const CString& text);
    static int ValidateGroupspaceName(const CString& text);
    static int ValidateThreadName(const CString& text);
    // Length only: 3 above the maximum, else 0.
    static int ValidateWorkspaceDescription(const CString& text);
    static int ValidateContentLength(const CString& text);
    // 0 for a mobile number of the service's region, else 5.
    static int ValidateMobileNumber(const CString& text);
    // A link target in note content: 1 when empty; 6 without a scheme, for
    // a data address of text, and for a scheme that holds "script" (any
    // case); else 0.
    static int ValidateUrl(const CString& text);

    // True when the whole UTF-8 text matches the pattern (anchored first).
    static bool MatchRegex(const std::string& text, const std::string& pattern, bool ignoreCase = false);

    // "OK", "can't be empty", "too short", "too long", "too many", "has
    // invalid characters", "has invalid value"; "code: %d" for another code.
    static CString GetResultText(int code);

    // The limit values.
    static int GetBusinessNotebookCountMax() { return 1000; }
    static int GetBusinessWorkspaceCountMax() { return 10000; }
    static int GetDeviceDescriptionLenMax();
    static int GetDeviceIdentifierLenMax();
    static int GetLinkedNotebookMax() { return 100; }
    static int GetMaterialSizeMax() { return 26214400; }
    static int GetMaterialSizeMaxLarge() { return 314572800; }
    static int GetMessageAttachmentCountMax() { return 100; }
    static int GetMessageTextLenMax() { return 2048; }
    static int GetMessageRecipientCountMax() { return 99; }
    static int GetMindMapNodeCountMax() { return 20; }
    static int GetMindMapNodeCountMaxLarge() { return 2147483647; }
    static int GetNoteContentLenMin() { return 0; }
    static int GetNoteContentLenMax() { return 5242880; }
    static int GetNoteSizeMax() { return 26214400; }
    static int GetNoteSizeMaxLarge() { return 524288000; }
    static int GetNoteTitleLenMax() { return 255; }
    static int GetNotebookNameLenMax() { return 100; }
    static int GetNotebookStackLenMax() { return 100; }
    static int GetUserNotebookCountMax() { return 250; }
    static int GetUserNoteCountMax() { return 100000; }
    static int GetResourceSizeMax() { return 26214400; }
    static int GetResourceSizeMaxLarge() { return 314572800; }
    static int GetNoteResourceCountMax() { return 1000; }
    static int GetSavedSearchNameLenMax() { return 100; }
    static int GetSearchQueryLenMax() { return 1024; }
    static int GetUserSavedSearchCountMax() { return 100; }
    static int GetTagNameLenMax() { return 100; }
    static int GetNoteTagCountMax() { return 100; }
    static int GetUserTagCountMax() { return 100000; }
    static LONGLONG GetUploadLimitMax() { return 21474836480LL; }
    static int GetUserPhotoSizeMax() { return 716800; }
    static int GetWorkspaceDescriptionLenMax() { return 300; }
    static int GetWorkspaceNameLenMax() { return 100; }
    static int GetUserWorkspaceCountMax() { return 0; }
    static int GetPasswordLenMin() { return 6; }
    static int GetRelatedResultsMax() { return 50; }
    static int GetUsernameLenMin() { return 1; }
};
