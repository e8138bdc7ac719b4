#pragma once
// The service's limits: texts with their length ranges and patterns, counts,
// sizes, MIME types and preference names. One read-only object, built at
// compile time; every thread may read it at any time.
//
// Lengths count the UTF-16 code units of a text as the program holds it.
// Patterns are Perl-compatible expressions with Unicode properties, applied
// to the UTF-8 form of a text; a text is valid only when a pattern matches
// all of it (MatchesLimitPattern). The text sets are sorted, as ordered sets
// are; LimitSetContains looks a text up in one.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillbox::orbis {

struct ServiceLimits {
    static constexpr int32_t LIMIT_ATTRIBUTE_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_ATTRIBUTE_LENGTH_MAX = 4096;
    static constexpr const char* LIMIT_ATTRIBUTE_PATTERN = R"re(^[^\p{Cc}\p{Zl}\p{Zp}]{1,4096}$)re";

    static constexpr int32_t LIMIT_GUID_LENGTH_MIN = 36;
    static constexpr int32_t LIMIT_GUID_LENGTH_MAX = 36;
    static constexpr const char* LIMIT_GUID_PATTERN =
        R"re(^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$)re";

    static constexpr int32_t LIMIT_EMAIL_LENGTH_MIN = 6;
    static constexpr int32_t LIMIT_EMAIL_LENGTH_MAX = 255;
    static constexpr const char* LIMIT_EMAIL_LOCAL_PATTERN =
        R"re(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$)re";
    static constexpr const char* LIMIT_EMAIL_DOMAIN_PATTERN =
        R"re(^[A-Za-z0-9-]*[A-Za-z0-9](\.[A-Za-z0-9-]*[A-Za-z0-9])*\.([A-Za-z]{2,})$)re";
    static constexpr const char* LIMIT_EMAIL_PATTERN =
        R"re(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9-]*[A-Za-z0-9](\.[A-Za-z0-9-]*[A-Za-z0-9])*\.([A-Za-z]{2,})$)re";

    static constexpr const char* LIMIT_VAT_PATTERN =
        R"re(^(AT)?U[0-9]{8}$|^(BE)?0?[0-9]{9}$|^(BG)?[0-9]{9,10}$|^(CY)?[0-9]{8}L$|^(CZ)?[0-9]{8,10}$|^(DE)?[0-9]{9}$|^(DK)?[0-9]{8}$|^(EE)?[0-9]{9}$|^(EL|GR)?[0-9]{9}$|^(ES)?[0-9A-Z][0-9]{7}[0-9A-Z]$|^(FI)?[0-9]{8}$|^(FR)?[0-9A-Z]{2}[0-9]{9}$|^(GB)?([0-9]{9}([0-9]{3})?|[A-Z]{2}[0-9]{3})$|^(HU)?[0-9]{8}$|^(IE)?[0-9]{7}[A-Z]{1,2}$|^(IT)?[0-9]{11}$|^(LT)?([0-9]{9}|[0-9]{12})$|^(LU)?[0-9]{8}$|^(LV)?[0-9]{11}$|^(MT)?[0-9]{8}$|^(NL)?[0-9]{9}B[0-9]{2}$|^(PL)?[0-9]{10}$|^(PT)?[0-9]{9}$|^(RO)?[0-9]{2,10}$|^(SE)?[0-9]{12}$|^(SI)?[0-9]{8}$|^(SK)?[0-9]{10}$|^[0-9]{9}MVA$|^[0-9]{6}$|^CHE[0-9]{9}(TVA|MWST|IVA)$)re";

    // A number is a mobile phone number when either pattern matches it.
    static constexpr const char* LIMIT_MOBILE_PHONE_PATTERN =
        R"re(^(13[0-9]|14[579]|15[0-3,5-9]|16[6]|17[235678]|18[0-9]|19[13589])\d{8}$)re";
    static constexpr const char* LIMIT_MOBILE_PHONE_PATTERN_2 = R"re(^(17[01])\d{8}$)re";

    static constexpr int32_t LIMIT_TIMEZONE_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_TIMEZONE_LENGTH_MAX = 32;
    static constexpr const char* LIMIT_TIMEZONE_PATTERN =
        R"re(^([A-Za-z_-]+(/[A-Za-z_-]+)*)|(GMT(-|\+)[0-9]{1,2}(:[0-9]{2})?)$)re";

    static constexpr int32_t LIMIT_MIME_LENGTH_MIN = 3;
    static constexpr int32_t LIMIT_MIME_LENGTH_MAX = 255;
    static constexpr const char* LIMIT_MIME_PATTERN = R"re(^[A-Za-z]+/[A-Za-z0-9._+-]+$)re";

    static constexpr const char* LIMIT_MIME_TYPE_GIF = "image/gif";
    static constexpr const char* LIMIT_MIME_TYPE_JPEG = "image/jpeg";
    static constexpr const char* LIMIT_MIME_TYPE_PNG = "image/png";
    static constexpr const char* LIMIT_MIME_TYPE_TIFF = "image/tiff";
    static constexpr const char* LIMIT_MIME_TYPE_BMP = "image/bmp";
    static constexpr const char* LIMIT_MIME_TYPE_WAV = "audio/wav";
    static constexpr const char* LIMIT_MIME_TYPE_MPEG_AUDIO = "audio/mpeg";
    static constexpr const char* LIMIT_MIME_TYPE_AMR = "audio/amr";
    static constexpr const char* LIMIT_MIME_TYPE_AAC = "audio/aac";
    static constexpr const char* LIMIT_MIME_TYPE_MP4_AUDIO = "audio/mp4";
    static constexpr const char* LIMIT_MIME_TYPE_MP4_VIDEO = "video/mp4";
    static constexpr const char* LIMIT_MIME_TYPE_QUICKTIME = "video/quicktime";
    static constexpr const char* LIMIT_MIME_TYPE_MATROSKA = "video/x-matroska";
    static constexpr const char* LIMIT_MIME_TYPE_M4V = "video/x-m4v";
    static constexpr const char* LIMIT_MIME_TYPE_INK = "application/vnd.quillbox.ink";
    static constexpr const char* LIMIT_MIME_TYPE_PDF = "application/pdf";
    static constexpr const char* LIMIT_MIME_TYPE_DEFAULT = "application/octet-stream";
    static constexpr const char* LIMIT_MIME_TYPE_JPG = "image/jpg";

    static constexpr std::array<std::string_view, 11> LIMIT_MEDIA_MIME_TYPES = {
        "application/pdf", "application/vnd.quillbox.ink", "audio/aac", "audio/amr",
        "audio/mp4", "audio/mpeg", "audio/wav", "image/gif",
        "image/jpeg", "image/png", "video/mp4",
    };
    static constexpr std::array<std::string_view, 15> LIMIT_OFFICE_MIME_TYPES = {
        "application/excel",
        "application/mspowerpoint",
        "application/msword",
        "application/vnd.apple.keynote",
        "application/vnd.apple.numbers",
        "application/vnd.apple.pages",
        "application/vnd.ms-excel",
        "application/vnd.ms-powerpoint",
        "application/vnd.ms-word",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/x-iwork-keynote-sffkey",
        "application/x-iwork-numbers-sffnumbers",
        "application/x-iwork-pages-sffpages",
    };
    static constexpr std::array<std::string_view, 4> LIMIT_SCRIPT_MIME_TYPES = {
        "application/sql", "application/x-bsh", "application/x-sh", "application/x-sql",
    };

    static constexpr int32_t LIMIT_SEARCH_QUERY_LENGTH_MIN = 0;
    static constexpr int32_t LIMIT_SEARCH_QUERY_LENGTH_MAX = 1024;
    static constexpr const char* LIMIT_SEARCH_QUERY_PATTERN = R"re(^[^\p{Cc}\p{Zl}\p{Zp}]{0,1024}$)re";

    static constexpr int32_t LIMIT_USER_NAME_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_USER_NAME_LENGTH_MAX = 64;
    static constexpr const char* LIMIT_USER_NAME_PATTERN = R"re(^[a-z0-9]([a-z0-9_-]{0,62}[a-z0-9])?$)re";

    // No comma anywhere, no space at either end.
    static constexpr int32_t LIMIT_TAG_NAME_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_TAG_NAME_LENGTH_MAX = 100;
    static constexpr const char* LIMIT_TAG_NAME_PATTERN =
        R"re(^[^,\p{Cc}\p{Z}]([^,\p{Cc}\p{Zl}\p{Zp}]{0,98}[^,\p{Cc}\p{Z}])?$)re";

    static constexpr int32_t LIMIT_NOTE_TITLE_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_NOTE_TITLE_LENGTH_MAX = 255;
    static constexpr const char* LIMIT_NOTE_TITLE_PATTERN =
        R"re(^[^\p{Cc}\p{Z}]([^\p{Cc}\p{Zl}\p{Zp}]{0,253}[^\p{Cc}\p{Z}])?$)re";

    static constexpr int32_t LIMIT_NOTE_CONTENT_LENGTH_MIN = 0;
    static constexpr int32_t LIMIT_NOTE_CONTENT_LENGTH_MAX = 5242880;

    static constexpr int32_t LIMIT_NOTEBOOK_NAME_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_NOTEBOOK_NAME_LENGTH_MAX = 100;
    static constexpr const char* LIMIT_NOTEBOOK_NAME_PATTERN =
        R"re(^[^\p{Cc}\p{Z}]([^\p{Cc}\p{Zl}\p{Zp}]{0,98}[^\p{Cc}\p{Z}])?$)re";

    // An empty stack name is valid without range or pattern.
    static constexpr int32_t LIMIT_NOTEBOOK_STACK_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_NOTEBOOK_STACK_LENGTH_MAX = 100;
    static constexpr const char* LIMIT_NOTEBOOK_STACK_PATTERN = LIMIT_NOTEBOOK_NAME_PATTERN;

    static constexpr int32_t LIMIT_WORKSPACE_NAME_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_WORKSPACE_NAME_LENGTH_MAX = 100;
    static constexpr int32_t LIMIT_WORKSPACE_DESCRIPTION_LENGTH_MAX = 300;
    static constexpr const char* LIMIT_WORKSPACE_NAME_PATTERN = LIMIT_NOTEBOOK_NAME_PATTERN;

    // "." and ".." match the pattern but are reserved.
    static constexpr int32_t LIMIT_PUBLISHING_URI_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_PUBLISHING_URI_LENGTH_MAX = 255;
    static constexpr const char* LIMIT_PUBLISHING_URI_PATTERN = R"re(^[a-zA-Z0-9.~_+-]{1,255}$)re";
    static constexpr std::array<std::string_view, 2> LIMIT_PUBLISHING_URI_RESERVED = {".", ".."};

    static constexpr int32_t LIMIT_PUBLISHING_DESCRIPTION_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_PUBLISHING_DESCRIPTION_LENGTH_MAX = 200;
    static constexpr const char* LIMIT_PUBLISHING_DESCRIPTION_PATTERN =
        R"re(^[^\p{Cc}\p{Z}]([^\p{Cc}\p{Zl}\p{Zp}]{0,198}[^\p{Cc}\p{Z}])?$)re";

    static constexpr int32_t LIMIT_SAVED_SEARCH_NAME_LENGTH_MIN = 1;
    static constexpr int32_t LIMIT_SAVED_SEARCH_NAME_LENGTH_MAX = 100;
    static constexpr const char* LIMIT_SAVED_SEARCH_NAME_PATTERN = LIMIT_NOTEBOOK_NAME_PATTERN;

    static constexpr int32_t LIMIT_PASSWORD_LENGTH_MIN = 6;
    static constexpr int32_t LIMIT_PASSWORD_LENGTH_MAX = 64;
    static constexpr const char* LIMIT_PASSWORD_PATTERN =
        R"re(^[A-Za-z0-9!#$%&'()*+,./:;<=>?@^_`{|}~\[\]\\-]{6,64}$)re";

    static constexpr int32_t LIMIT_NOTE_TAGS_MAX = 100;
    static constexpr int32_t LIMIT_NOTE_RESOURCES_MAX = 1000;
    static constexpr int32_t LIMIT_USER_TAGS_MAX = 100000;
    static constexpr int32_t LIMIT_USER_SAVED_SEARCHES_MAX = 100;
    static constexpr int32_t LIMIT_USER_NOTES_MAX = 100000;
    static constexpr int32_t LIMIT_USER_NOTEBOOKS_MAX = 250;
    static constexpr int32_t LIMIT_USER_WORKSPACES_MAX = 0;
    static constexpr int32_t LIMIT_BUSINESS_USER_WORKSPACES_MAX = 10000;

    // The upload limit when the service gives none.
    static constexpr int64_t LIMIT_LEVEL30_UPLOAD_MAX = 21474836480;

    static constexpr int32_t LIMIT_NOTE_SIZE_MAX = 26214400;
    static constexpr int32_t LIMIT_LEVEL30_NOTE_SIZE_MAX = 524288000;
    static constexpr int32_t LIMIT_RESOURCE_SIZE_MAX = 26214400;
    static constexpr int32_t LIMIT_MATERIAL_SIZE_MAX = 26214400;
    static constexpr int32_t LIMIT_LEVEL30_MATERIAL_SIZE_MAX = 314572800;

    static constexpr int32_t LIMIT_LINKED_NOTEBOOKS_MAX = 100;
    static constexpr int32_t LIMIT_LEVEL30_NOTEBOOKS_MAX = 1000;

    static constexpr int32_t LIMIT_RELATED_CONTENT_TEXT_LENGTH_MIN = 1;

    static constexpr const char* LIMIT_PREFERENCE_SHORTCUTS = "quillbox.shortcuts";
    static constexpr const char* LIMIT_PREFERENCE_BUSINESS_NOTEBOOK = "quillbox.business.notebook";
    static constexpr const char* LIMIT_PREFERENCE_BUSINESS_QUICKNOTE = "quillbox.business.quicknote";

    static constexpr int32_t LIMIT_DEVICE_IDENTIFIER_LENGTH_MAX = 32;
    static constexpr int32_t LIMIT_DEVICE_DESCRIPTION_LENGTH_MAX = 64;

    static constexpr int32_t LIMIT_NOTE_LOCK_QUERY_MAX = 150;
    static constexpr int32_t LIMIT_MESSAGE_TEXT_LENGTH_MAX = 2048;
    static constexpr int32_t LIMIT_MESSAGE_RECIPIENTS_MAX = 99;
    static constexpr int32_t LIMIT_MESSAGE_ATTACHMENTS_MAX = 100;

    static constexpr int32_t LIMIT_PROFILE_PHOTO_SIZE_MAX = 716800;

    static constexpr int32_t LIMIT_MIND_MAP_NODES_MAX = 20;
    static constexpr int32_t LIMIT_LEVEL30_MIND_MAP_NODES_MAX = 2147483647;
    static constexpr int32_t LIMIT_LEVEL30_RESOURCE_SIZE_MAX = 314572800;
};

// The one instance; its members may also be read through the type.
inline constexpr ServiceLimits g_ServiceLimits{};

// Whether `pattern` (one of the patterns above) matches all of the UTF-8
// text. Text that is not valid UTF-8 matches nothing.
bool MatchesLimitPattern(const char* pattern, std::string_view utf8Text);

// The UTF-16 code units of a UTF-8 text; -1 when it is not valid UTF-8.
int64_t LimitTextLength(std::string_view utf8Text);

// Whether a text's length lies in [minLength, maxLength] and, when a pattern
// is given, the pattern matches it.
bool IsValidLimitText(std::string_view utf8Text, int32_t minLength, int32_t maxLength, const char* pattern);

// Whether a text set above holds `text` (compared byte for byte).
bool LimitSetContains(std::span<const std::string_view> set, std::string_view text);

}  // namespace quillbox::orbis
