#include "qbclient/api/values/ServiceLimits.h"

#include "qbclient/core/encoding/Utf8.h"

#include <pcre2posix.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quillbox::orbis {

static_assert(std::is_sorted(ServiceLimits::LIMIT_MEDIA_MIME_TYPES.begin(), ServiceLimits::LIMIT_MEDIA_MIME_TYPES.end()));
static_assert(std::is_sorted(ServiceLimits::LIMIT_OFFICE_MIME_TYPES.begin(), ServiceLimits::LIMIT_OFFICE_MIME_TYPES.end()));
static_assert(std::is_sorted(ServiceLimits::LIMIT_SCRIPT_MIME_TYPES.begin(), ServiceLimits::LIMIT_SCRIPT_MIME_TYPES.end()));
static_assert(std::is_sorted(ServiceLimits::LIMIT_PUBLISHING_URI_RESERVED.begin(),
                             ServiceLimits::LIMIT_PUBLISHING_URI_RESERVED.end()));

namespace {

struct RegexFree {
    void operator()(regex_t* regex) const
    {
        pcre2_regfree(regex);
        delete regex;
    }
};
using CompiledPattern = std::unique_ptr<regex_t, RegexFree>;

// Each pattern is compiled once, on first use, and kept for the process.
// UTF mode only: \d stays the ASCII digits, \p{...} still sees Unicode
// properties.
const regex_t* CompiledLimitPattern(const char* pattern)
{
    static std::mutex lock;
    static std::map<std::string, CompiledPattern> compiled;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = compiled.find(pattern);
    if (found == compiled.end()) {
        auto regex = std::make_unique<regex_t>();
        if (pcre2_regcomp(regex.get(), pattern, REG_UTF) != 0) {
            found = compiled.emplace(pattern, nullptr).first;
        } else {
            found = compiled.emplace(pattern, CompiledPattern(regex.release())).first;
        }
    }
    return found->second.get();
}

}  // namespace

bool MatchesLimitPattern(const char* pattern, std::string_view utf8Text)
{
    if (!pattern) {
        return false;
    }
    const regex_t* regex = CompiledLimitPattern(pattern);
    if (!regex) {
        return false;
    }
    // The bounds are passed explicitly, so a NUL inside the text is matched
    // like any other character; and the match must cover the whole text
    // ("$" alone would also accept a line feed at its end).
    regmatch_t match[1];
    match[0].rm_so = 0;
    match[0].rm_eo = static_cast<regoff_t>(utf8Text.size());
    const char* subject = utf8Text.empty() ? "" : utf8Text.data();
    if (pcre2_regexec(regex, subject, 1, match, REG_STARTEND) != 0) {
        return false;
    }
    return match[0].rm_so == 0 && static_cast<size_t>(match[0].rm_eo) == utf8Text.size();
}

int64_t LimitTextLength(std::string_view utf8Text)
{
    int64_t units = 0;
    size_t offset = 0;
    while (offset < utf8Text.size()) {
        UINT codePoint = 0;
        const UINT used = DecodeUtf8Char(utf8Text.data() + offset, static_cast<UINT>(utf8Text.size() - offset),
                                         codePoint);
        if (used == 0 || codePoint > 0x10FFFF) {
            return -1;
        }
        units += codePoint > 0xFFFF ? 2 : 1;
        offset += used;
    }
    return units;
}

bool IsValidLimitText(std::string_view utf8Text, int32_t minLength, int32_t maxLength, const char* pattern)
{
    const int64_t length = LimitTextLength(utf8Text);
    if (length < 0 || length < minLength || length > maxLength) {
        return false;
    }
    return !pattern || MatchesLimitPattern(pattern, utf8Text);
}

bool LimitSetContains(std::span<const std::string_view> set, std::string_view text)
{
    return std::binary_search(set.begin(), set.end(), text);
}

}  // namespace quillbox::orbis
