#include "qbclient/app/base/program/LimitsValidator.h"

#include "qbclient/app/base/program/ServiceLimits.h"

#include <pcre2posix.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string_view>

namespace {

// The service's patterns.
constexpr const char* kEmailPattern =
    "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9-]*[A-Za-z0-9](\\.[A-Za-z0-9-]*"
    "[A-Za-z0-9])*\\.([A-Za-z]{2,})$";
constexpr const char* kNoteTitlePattern = "^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,253}[^\\p{Cc}\\p{Z}])?$";
constexpr const char* kNotebookNamePattern = "^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,98}[^\\p{Cc}\\p{Z}])?$";
constexpr const char* kPublishingUriPattern = "^[a-zA-Z0-9.~_+-]{1,255}$";
constexpr const char* kPublishingDescriptionPattern =
    "^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,198}[^\\p{Cc}\\p{Z}])?$";
constexpr const char* kSearchQueryPattern = "^[^\\p{Cc}\\p{Zl}\\p{Zp}]{0,1024}$";
constexpr const char* kTagNamePattern = "^[^,\\p{Cc}\\p{Z}]([^,\\p{Cc}\\p{Zl}\\p{Zp}]{0,98}[^,\\p{Cc}\\p{Z}])?$";
constexpr const char* kUsernamePattern = "^[a-z0-9]([a-z0-9_-]{0,62}[a-z0-9])?$";
constexpr const char* kPasswordPattern = "^[A-Za-z0-9!#$%&'()*+,./:;<=>?@^_`{|}~\\[\\]\\\\-]{6,64}$";
constexpr const char* kThreadNamePattern = "^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,62}[^\\p{Cc}\\p{Z}])?$";
constexpr const char* kMobileNumberPatterns[] = {
    "^(13[0-9]|14[579]|15[0-3,5-9]|16[6]|17[235678]|18[0-9]|19[13589])\\d{8}$",
    "^(17[01])\\d{8}$",
};
constexpr const char* kLinkTargetPattern = "([^:]*):(.*)";
// Refused link targets, compared without regard to case.
constexpr const char* kRefusedDataPattern = "data:(text|;base64|;charset|,)(.*)";
constexpr const char* kRefusedSchemePattern = ".*?script.*";

constexpr int kWorkspaceDescriptionLenMax = 300;
constexpr int kGroupspaceNameLenMax = 30;

constexpr std::string_view kIndexableMimeTypes[] = {
    "application/msword",
    "application/mspowerpoint",
    "application/excel",
    "application/vnd.ms-word",
    "application/vnd.ms-powerpoint",
    "application/vnd.ms-excel",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.apple.pages",
    "application/vnd.apple.numbers",
    "application/vnd.apple.keynote",
    "application/x-iwork-pages-sffpages",
    "application/x-iwork-numbers-sffnumbers",
    "application/x-iwork-keynote-sffkey",
};
constexpr std::string_view kResourceMimeTypes[] = {
    "image/gif", "image/jpeg", "image/png", "audio/wav", "audio/mpeg", "audio/amr",
    "application/vnd.quillbox.ink", "application/pdf", "video/mp4", "audio/aac", "audio/mp4",
};

// A compiled pattern, freed when it goes.
class CRegex {
public:
    CRegex(const std::string& pattern, int flags) : m_compiled(regcomp(&m_regex, pattern.c_str(), flags) == 0) {}
    ~CRegex()
    {
        if (m_compiled)
            regfree(&m_regex);
    }
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;

    bool IsCompiled() const { return m_compiled; }
    bool Match(const std::string& text, size_t matchCount = 0, regmatch_t* matches = nullptr) const
    {
        return m_compiled && regexec(&m_regex, text.c_str(), matchCount, matches, 0) == 0;
    }

private:
    regex_t m_regex{};
    bool m_compiled;
};

bool ContainsMimeType(std::span<const std::string_view> types, const std::string& type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

std::string AnchorRegexPattern(const std::string& pattern)
{
    if (pattern.empty())
        return "^$";
    std::string anchored = pattern.front() == '^' ? pattern : "^" + pattern;
    if (anchored.size() == 1 || anchored.back() != '$')
        anchored += '$';
    return anchored;
}

std::set<std::string> GetIndexableMimeTypes()
{
    std::set<std::string> types = {"application/pdf"};
    for (std::string_view type : kIndexableMimeTypes)
        types.emplace(type);
    return types;
}

bool IsIndexableMimeType(const CString& mimeType)
{
    const std::string type = mimeType.ToUtf8();
    return type == "application/pdf" || ContainsMimeType(kIndexableMimeTypes, type);
}

bool IsKnownResourceMimeType(const CString& mimeType)
{
    const std::string type = mimeType.ToUtf8();
    if (type == "application/wps-writer" || type == "application/pdf" ||
        ContainsMimeType(kIndexableMimeTypes, type) || ContainsMimeType(kResourceMimeTypes, type))
        return true;
    return std::any_of(std::begin(kIndexableMimeTypes), std::end(kIndexableMimeTypes),
                       [&type](std::string_view prefix) { return StartsWithIgnoringCase(type, prefix); });
}

bool CLimitsValidator::MatchRegex(const std::string& text, const std::string& pattern, bool ignoreCase)
{
    const CRegex regex(AnchorRegexPattern(pattern), REG_UTF | REG_NOSUB | (ignoreCase ? REG_ICASE : 0));
    return regex.Match(text);
}

int CLimitsValidator::ValidateText(const CString& text, int minLength, int maxLength, const char* pattern)
{
    const int length = text.GetLength();
    if (length < minLength)
        return minLength <= 1 ? LIMITS_EMPTY : LIMITS_TOO_SHORT;
    if (length > maxLength)
        return LIMITS_TOO_LONG;
    return MatchRegex(text.ToUtf8(), pattern ? pattern : "") ? LIMITS_VALID : LIMITS_INVALID_CHARACTERS;
}

int CLimitsValidator::ValidateEmail(const CString& text)
{
    return ValidateText(text, 6, 255, kEmailPattern);
}

int CLimitsValidator::ValidateNoteTitle(const CString& text)
{
    return ValidateText(text, 1, GetNoteTitleLenMax(), kNoteTitlePattern);
}

int CLimitsValidator::ValidateNotebookName(const CString& text)
{
    return ValidateText(text, 1, GetNotebookNameLenMax(), kNotebookNamePattern);
}

int CLimitsValidator::ValidateNotebookStack(const CString& text)
{
    if (text.IsEmpty())
        return LIMITS_VALID;
    return ValidateText(text, 1, GetNotebookStackLenMax(), kNotebookNamePattern);
}

int CLimitsValidator::ValidatePublishingUri(const CString& text)
{
    const int result = ValidateText(text, 1, 255, kPublishingUriPattern);
    if (result == LIMITS_VALID && (text == u"." || text == u".."))
        return LIMITS_INVALID_VALUE;
    return result;
}

int CLimitsValidator::ValidatePublishingDescription(const CString& text)
{
    return ValidateText(text, 1, 200, kPublishingDescriptionPattern);
}

int CLimitsValidator::ValidateSavedSearchName(const CString& text)
{
    return ValidateText(text, 1, GetSavedSearchNameLenMax(), kNotebookNamePattern);
}

int CLimitsValidator::ValidateSearchQuery(const CString& text)
{
    return ValidateText(text, 0, GetSearchQueryLenMax(), kSearchQueryPattern);
}

int CLimitsValidator::ValidateTagName(const CString& text)
{
    return ValidateText(text, 1, GetTagNameLenMax(), kTagNamePattern);
}

int CLimitsValidator::ValidateUsername(const CString& text)
{
    return ValidateText(text, GetUsernameLenMin(), 64, kUsernamePattern);
}

int CLimitsValidator::ValidatePassword(const CString& text)
{
    return ValidateText(text, GetPasswordLenMin(), 64, kPasswordPattern);
}

int CLimitsValidator::ValidateWorkspaceName(const CString& text)
{
    return ValidateText(text, 1, GetWorkspaceNameLenMax(), kNotebookNamePattern);
}

int CLimitsValidator::ValidateGroupspaceName(const CString& text)
{
    return ValidateText(text, 1, kGroupspaceNameLenMax, kNotebookNamePattern);
}

int CLimitsValidator::ValidateThreadName(const CString& text)
{
    return ValidateText(text, 1, 64, kThreadNamePattern);
}

int CLimitsValidator::ValidateWorkspaceDescription(const CString& text)
{
    return text.GetLength() > kWorkspaceDescriptionLenMax ? LIMITS_TOO_LONG : LIMITS_VALID;
}

int CLimitsValidator::ValidateContentLength(const CString& text)
{
    return text.GetLength() > GetNoteContentLenMax() ? LIMITS_TOO_LONG : LIMITS_VALID;
}

int CLimitsValidator::ValidateMobileNumber(const CString& text)
{
    const std::string number = text.ToUtf8();
    for (const char* pattern : kMobileNumberPatterns)
        if (MatchRegex(number, pattern))
            return LIMITS_VALID;
    return LIMITS_INVALID_CHARACTERS;
}

int CLimitsValidator::ValidateUrl(const CString& text)
{
    if (text.IsEmpty())
        return LIMITS_EMPTY;
    const std::string target = text.ToUtf8();
    const CRegex linkTarget(AnchorRegexPattern(kLinkTargetPattern), REG_UTF);
    std::array<regmatch_t, 3> matches{};
    if (!linkTarget.Match(target, matches.size(), matches.data()) || matches[1].rm_so < 0 ||
        matches[1].rm_eo <= matches[1].rm_so)
        return LIMITS_INVALID_VALUE;
    const std::string scheme = target.substr(static_cast<size_t>(matches[1].rm_so),
                                             static_cast<size_t>(matches[1].rm_eo - matches[1].rm_so));
    // A scheme written in capitals is refused like one in small letters.
    if (MatchRegex(target, kRefusedDataPattern, true))
        return LIMITS_INVALID_VALUE;
    if (MatchRegex(scheme, kRefusedSchemePattern, true))
        return LIMITS_INVALID_VALUE;
    return LIMITS_VALID;
}

CString CLimitsValidator::GetResultText(int code)
{
    static constexpr const char16_t* kTexts[] = {
        u"OK", u"can't be empty", u"too short", u"too long", u"too many", u"has invalid characters",
        u"has invalid value",
    };
    if (code >= 0 && code < static_cast<int>(std::size(kTexts)))
        return kTexts[code];
    CString text;
    text.Format(u"code: %d", code);
    return text;
}

int CLimitsValidator::GetDeviceDescriptionLenMax()
{
    return LIMIT_DEVICE_DESCRIPTION_LENGTH_MAX;
}

int CLimitsValidator::GetDeviceIdentifierLenMax()
{
    return LIMIT_DEVICE_IDENTIFIER_LENGTH_MAX;
}
