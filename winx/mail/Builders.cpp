// Field builders (any field, the content fields, Subject, Date, Message-ID,
// addresses), reading single addresses, and formatting and parsing dates.

#include "mail/ImaInternal.h"

#include "platform/Clock.h"

#include <cstdlib>
#include <ctime>

using namespace ima;

namespace {

constexpr uint16_t kFieldReceived = 0x0001;
constexpr uint16_t kFieldSubject = 0x8006;
constexpr uint16_t kFieldDate = 0x0007;
constexpr uint16_t kFieldMessageId = 0x0008;
constexpr uint16_t kFieldContentType = 0x0102;
constexpr uint16_t kFieldContentXfer = 0x0103;
constexpr uint16_t kFieldContentDisp = 0x0106;

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Time zones by name, in the order they are matched: the first name that
// begins with the text wins ("E" is EST, "M" is MST).
struct Zone {
    const char* name;
    int minutes;
};
constexpr Zone kZones[] = {
    {"GMT", 0},    {"UT", 0},     {"UTC", 0},    {"EST", -300}, {"EDT", -240}, {"CST", -360}, {"CDT", -300},
    {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420}, {"MET", 60},   {"EET", 120},  {"JST", 540},
    {"A", -60},    {"N", 60},     {"B", -120},   {"O", 120},    {"C", -180},   {"P", 180},    {"D", -240},
    {"Q", 240},    {"E", -300},   {"R", 300},    {"F", -360},   {"S", 360},    {"G", -420},   {"T", 420},
    {"H", -480},   {"U", 480},    {"I", -540},   {"V", 540},    {"K", -600},   {"W", 600},    {"L", -660},
    {"X", 660},    {"M", -720},   {"Y", 720},
};

// Zones reach UTC+14 (the Line Islands) and UTC-12.
constexpr int kMaxZoneHours = 14;

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends `value` in double quotes, with " and \ as quoted pairs.
bool AddQuoted(DSZ* out, const char* value)
{
    if (!ImaAddDsz(out, "\"", 1)) {
        return false;
    }
    for (const char* p = value; *p; ++p) {
        if ((*p == '"' || *p == '\\') && !ImaAddDsz(out, "\\", 1)) {
            return false;
        }
        if (!ImaAddDsz(out, p, 1)) {
            return false;
        }
    }
    return ImaAddDsz(out, "\"", 1) != 0;
}

// Places a new field by its registry position, before the first field that
// stands later in the registry (unregistered ones count as later).
void PlaceField(HDR* phdr, FLD* pfld)
{
    const int own = ImaGetRegisteredHeaderFieldIndex(pfld->fld);
    if (pfld->fld != 0 && own >= 0) {
        for (FLD* field = phdr->pfldList; field; field = field->pfldNext) {
            const int position = field->fld ? ImaGetRegisteredHeaderFieldIndex(field->fld) : -1;
            if (position < 0 || position > own) {
                pfld->pfldNext = field;
                pfld->pfldPrev = field->pfldPrev;
                if (field->pfldPrev) {
                    field->pfldPrev->pfldNext = pfld;
                } else {
                    phdr->pfldList = pfld;
                }
                field->pfldPrev = pfld;
                return;
            }
        }
    }
    AppendField(phdr, pfld);
}

FLD* AddFieldV(HDR* phdr, uint32_t flags, uint16_t id, const char* format, va_list args)
{
    if (!phdr || !format) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    ClearError();
    CDsz text;
    const char* bodyFormat = format;
    if (id == 0) {
        const char* colon = std::strchr(format, ':');
        if (!colon) {
            return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
        }
        for (const char* p = format; p < colon; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x21 || c > 0x7F || c == '%') {
                return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
            }
        }
        if (colon - format > 71) {
            return Fail(IMA_ERR_INCOMPLETE, static_cast<FLD*>(nullptr));
        }
        if (!ImaAddDsz(&text, format, static_cast<unsigned>(colon - format))) {
            return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
        }
        bodyFormat = colon + 1;
        while (IsBlank(*bodyFormat)) {
            ++bodyFormat;
        }
    } else {
        const char* name = ImaGetRegisteredHeaderFieldStr(id);
        if (!name) {
            return Fail(IMA_ERR_UNREGISTERED, static_cast<FLD*>(nullptr));
        }
        if (!ImaAddDsz(&text, name, IMA_ZT)) {
            return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
        }
    }
    if (!ImaAddDsz(&text, ": ", 2) || !ImaAddDszFormatV(&text, bodyFormat, args)) {
        return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
    }
    unsigned used = 0;
    FLD* field = ImaCreateField(text.c_str(), text.size(), flags, &used);
    if (!field) {
        return nullptr;
    }
    if (used != text.size()) {
        // The body held a line break that would start another header line.
        ImaDestroyField(field);
        return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
    }
    PlaceField(phdr, field);
    ClearError();
    return field;
}

// The type name followed by "; CR LF TAB attribute="value"" for each pair.
// Checks every pair before the old field is removed.
FLD* AddParameterField(HDR* phdr, uint32_t flags, uint16_t fieldId, const char* name, va_list args)
{
    CDsz text;
    if (!ImaAddDsz(&text, name, IMA_ZT)) {
        return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
    }
    while (const char* attribute = va_arg(args, const char*)) {
        const char* value = va_arg(args, const char*);
        if (!value) {
            return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
        }
        if (HasLineBreak(value) || HasLineBreak(attribute)) {
            return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
        }
        if (!ImaAddDszFormat(&text, ";\r\n\t%s=", attribute) || !AddQuoted(&text, value)) {
            return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
        }
    }
    ImaDelField(phdr, fieldId);
    return ImaAddField(phdr, flags, fieldId, "%s\r\n", text.c_str());
}

// Replaces the first field of the id in the message's root.
FLD* ReplaceRootField(IMM* pimm, uint16_t id, const char* body)
{
    ImaDelField(pimm->phdr, id);
    return ImaAddField(pimm->phdr, pimm->fl, id, "%s\r\n", body);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ReadNumber(const char* text, int& value)
{
    const char* p = text;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (!*p || std::strlen(p) > 9) {
        return false;
    }
    for (const char* q = p; *q; ++q) {
        if (*q < '0' || *q > '9') {
            return false;
        }
    }
    value = std::atoi(text);
    return true;
}

bool IsAtom(const LEX* token) { return token && (token->fs & LEX_KINDMASK) == LEX_ATOM; }

bool IsSpecialChar(const LEX* token, char c)
{
    return token && (token->fs & LEX_KINDMASK) == LEX_SPECIAL && token->sz[0] == c;
}

int IndexOfName(const char* text, const char* const* names, int count)
{
    if (std::strlen(text) != 3) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (ImaIsEqPsz(names[i], text)) {
            return i;
        }
    }
    return -1;
}

bool ReadZone(const char* text, int& minutes)
{
    for (const Zone& zone : kZones) {
        if (ImaIsEqPsz(text, zone.name)) {
            minutes = zone.minutes;
            return true;
        }
    }
    const char* p = text;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        ++p;
    }
    if (std::strlen(p) != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
    }
    const int hours = (p[0] - '0') * 10 + (p[1] - '0');
    const int mins = (p[2] - '0') * 10 + (p[3] - '0');
    if (hours > kMaxZoneHours || mins > 59) {
        return false;
    }
    minutes = sign * (hours * 60 + mins);
    return true;
}

const LEX* Next(const LEX* token) { return token ? ImaSkipLexicalComments(token->plexNext) : nullptr; }

// Reads a date from the tokens of a field, comments skipped.
int ParseDateTokens(const LEX* plex, DTTM* pdttm)
{
    DTTM date{};
    const LEX* token = ImaSkipLexicalComments(const_cast<LEX*>(plex));
    bool weekdayKnown = false;
    if (IsAtom(token) && std::strlen(token->sz) == 3 && IsSpecialChar(Next(token), ',')) {
        const int weekday = IndexOfName(token->sz, kWeekdays, 7);
        if (weekday < 0) {
            return 0;
        }
        date.weekday = weekday;
        weekdayKnown = true;
        token = Next(Next(token));
    }
    int value = 0;
    if (!IsAtom(token) || !ReadNumber(token->sz, value) || value < 1 || value > 31) {
        return 0;
    }
    date.day = value;
    token = Next(token);
    const int month = IsAtom(token) ? IndexOfName(token->sz, kMonths, 12) : -1;
    if (month < 0) {
        return 0;
    }
    date.month = month + 1;
    token = Next(token);
    if (!IsAtom(token) || !ReadNumber(token->sz, value) || token->sz[0] == '+' || token->sz[0] == '-') {
        return 0;
    }
    const size_t yearDigits = std::strlen(token->sz);
    if (yearDigits == 2) {
        date.year = value < 80 ? 2000 + value : 1900 + value;
    } else if (yearDigits == 4 && value >= 1900 && value <= 2099) {
        date.year = value;
    } else {
        return 0;
    }
    token = Next(token);
    int* const parts[] = {&date.hour, &date.minute, &date.second};
    const int limits[] = {23, 59, 59};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (!IsSpecialChar(token, ':')) {
                return 0;
            }
            token = Next(token);
        }
        if (!IsAtom(token) || !ReadNumber(token->sz, value) || value < 0 || value > limits[i]) {
            return 0;
        }
        *parts[i] = value;
        token = Next(token);
    }
    if (IsAtom(token) && !ReadZone(token->sz, date.zone)) {
        date.zone = 0;
    }
    if (!weekdayKnown) {
        date.weekday = date.day <= DaysInMonth(date.year, date.month)
                           ? static_cast<int>(((DaysFromCivil(date.year, static_cast<unsigned>(date.month),
                                                              static_cast<unsigned>(date.day)) % 7) + 11) % 7)
                           : 0;
    }
    if (pdttm) {
        *pdttm = date;
    }
    return 1;
}

int ParseWithList(FLD* pfld, DTTM* pdttm, bool received)
{
    int created = 0;
    const LEX* list = ImaGetLexicalList(pfld, &created);
    const LEX* start = list;
    if (received) {
        for (const LEX* token = list; token; token = token->plexNext) {
            if (IsSpecialChar(token, ';')) {
                start = token->plexNext;
                break;
            }
        }
    }
    const int result = ParseDateTokens(start, pdttm);
    if (created) {
        ImaDestroyLexicalList(pfld->plex);
        pfld->plex = nullptr;
    }
    return result;
}

int StoreParsedDate(FLD* pfld, bool received)
{
    DTTM date{};
    if (!ParseWithList(pfld, &date, received)) {
        return 0;
    }
    auto* stored = static_cast<DTTM*>(Alloc(sizeof(DTTM)));
    if (!stored) {
        return 0;
    }
    *stored = date;
    Free(pfld->pvParsed);
    pfld->pvParsed = stored;
    return 1;
}

}  // namespace

namespace ima {

int DateFieldParser(FLD* pfld) { return StoreParsedDate(pfld, false); }

int ReceivedFieldParser(FLD* pfld) { return StoreParsedDate(pfld, true); }

}  // namespace ima

extern "C" {

IMAAPI FLD* ImaAddField(HDR* phdr, uint32_t flags, uint16_t id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FLD* field = AddFieldV(phdr, flags, id, format, args);
    va_end(args);
    return field;
}

IMAAPI FLD* ImaAddContentTypeField(HDR* phdr, uint32_t flags, unsigned type, ...)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    const char* name = ImaGetRegisteredContentTypeStr(static_cast<uint16_t>(type));
    if (!name) {
        return Fail(IMA_ERR_UNREGISTERED, static_cast<FLD*>(nullptr));
    }
    va_list args;
    va_start(args, type);
    FLD* field = AddParameterField(phdr, flags, kFieldContentType, name, args);
    va_end(args);
    if (field) {
        phdr->conType = static_cast<uint16_t>(type);
    }
    return field;
}

IMAAPI FLD* ImaAddContentDispField(HDR* phdr, uint32_t flags, unsigned disp, ...)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    const char* name = ImaGetRegisteredContentDispStr(static_cast<uint16_t>(disp));
    if (!name) {
        return Fail(IMA_ERR_UNREGISTERED, static_cast<FLD*>(nullptr));
    }
    va_list args;
    va_start(args, disp);
    FLD* field = AddParameterField(phdr, flags, kFieldContentDisp, name, args);
    va_end(args);
    if (field) {
        phdr->conDisp = static_cast<uint16_t>(disp);
    }
    return field;
}

IMAAPI FLD* ImaAddContentXferField(HDR* phdr, uint32_t flags, uint16_t xfer)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    const char* name = ImaGetRegisteredContentXferStr(xfer);
    if (!name) {
        return Fail(IMA_ERR_UNREGISTERED, static_cast<FLD*>(nullptr));
    }
    ImaDelField(phdr, kFieldContentXfer);
    FLD* field = ImaAddField(phdr, flags, kFieldContentXfer, "%s\r\n", name);
    if (field) {
        phdr->conXfer = xfer;
    }
    return field;
}

IMAAPI FLD* ImaAddSubjectField(IMM* pimm, const char* text)
{
    if (!pimm || !text || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    if (HasLineBreak(text)) {
        return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
    }
    char* raw = ImaMakeRawFieldString(pimm, const_cast<char*>(text));
    if (!raw) {
        return nullptr;
    }
    CText owned(raw != text ? raw : nullptr);
    return ReplaceRootField(pimm, kFieldSubject, raw);
}

IMAAPI FLD* ImaAddDateField(IMM* pimm, const char* date)
{
    if (!pimm || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    CText formatted(date ? nullptr : ImaFormatDateField(pimm, nullptr));
    if (!date && !formatted.get()) {
        return nullptr;
    }
    return ReplaceRootField(pimm, kFieldDate, date ? date : formatted.get());
}

IMAAPI FLD* ImaAddMessageIdField(IMM* pimm, const char* domain)
{
    if (!pimm || !domain || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, static_cast<FLD*>(nullptr));
    }
    const uint64_t now = SystemFileTime();
    const auto counter = static_cast<unsigned>(ImaInterlockedIncrement(&g_messageIdCounter)) & 0xFFFF;
    const unsigned pid = ProcessId() & 0xFFFF;
    // Products of 32-bit numbers, as the identifiers have always been made.
    const auto low = static_cast<unsigned long>(static_cast<uint32_t>(Random() * static_cast<uint32_t>(now)));
    const auto high = static_cast<unsigned long>(static_cast<uint32_t>(Random() * static_cast<uint32_t>(now >> 32)));
    ImaDelField(pimm->phdr, kFieldMessageId);
    return ImaAddField(pimm->phdr, pimm->fl, kFieldMessageId, "<%04x%04x$%08lx$%08lx$%s>\r\n", counter, pid, low, high,
                    domain);
}

IMAAPI char* ImaFormatAddressField(IMM* pimm, const char* name, const char* address)
{
    if (!pimm || !pimm->phdr || !address) {
        return Fail(IMA_ERR_ARG, static_cast<char*>(nullptr));
    }
    if (HasLineBreak(name) || HasLineBreak(address)) {
        return Fail(IMA_ERR_SYNTAX, static_cast<char*>(nullptr));
    }
    CDsz text;
    if (name && *name) {
        char* raw = ImaMakeRawFieldString(pimm, const_cast<char*>(name));
        if (!raw) {
            return nullptr;
        }
        CText owned(raw != name ? raw : nullptr);
        if (!AddQuoted(&text, raw) || !ImaAddDsz(&text, " ", 1)) {
            return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
        }
    }
    if (!ImaAddDszFormat(&text, "<%s>", address)) {
        return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    ClearError();
    return text.Release();
}

IMAAPI FLD* ImaAddAddressField(IMM* pimm, uint16_t id, const char* name, const char* address)
{
    CText text(ImaFormatAddressField(pimm, name, address));
    if (!text.get()) {
        return nullptr;
    }
    FLD* field = ImaGetHeaderField(pimm->phdr, id);
    if (!field) {
        return ImaAddField(pimm->phdr, pimm->fl, id, "%s\r\n", text.get());
    }
    // The field gains the address on a continuation line.
    if (!field->pszRawBody || !ImaIsRfcLine(field->pszRawBody, IMA_ZT)) {
        return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
    }
    CDsz raw;
    const unsigned keep = static_cast<unsigned>(std::strlen(field->pszRawBody)) - 2;
    if (!ImaAddDsz(&raw, field->pszRawBody, keep) || !ImaAddDszFormat(&raw, ",\r\n\t%s\r\n", text.get())) {
        return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
    }
    Free(field->pszRawBody);
    field->pszRawBody = raw.Release();
    if (!ImaCookFieldBody(field)) {
        return nullptr;
    }
    if (pimm->fl & IMM_NOCOOKEDBODIES) {
        Free(field->pszBody);
        field->pszBody = nullptr;
    }
    if (pimm->fl & IMM_NOLEXLISTS) {
        ImaDestroyLexicalList(field->plex);
        field->plex = nullptr;
    }
    ClearError();
    return field;
}

IMAAPI int ImaParseAddress(const char* text, char* name, char* address, unsigned size)
{
    if (!text || !name || !address || size == 0) {
        return Fail(IMA_ERR_ARG, 0);
    }
    name[0] = address[0] = '\0';
    ClearError();
    const char* p = text;
    while (IsBlank(*p)) {
        ++p;
    }
    if (!*p) {
        return Fail(IMA_ERR_SYNTAX, 0);
    }
    const char* nameBegin = p;
    const char* nameEnd = p;
    const char* addressBegin = p;
    const char* addressEnd = p;
    bool nameRequired = false;
    bool addressRequired = false;
    if (*p == '"' || *p == '\'') {
        const char* close = std::strchr(p + 1, *p);
        if (!close) {
            return Fail(IMA_ERR_SYNTAX, 0);
        }
        nameBegin = p + 1;
        nameEnd = close;
        nameRequired = true;
        p = close + 1;
        while (IsBlank(*p)) {
            ++p;
        }
        if (!*p) {
            return 0;
        }
        if (*p == '<') {
            const char* gt = std::strchr(p, '>');
            if (!gt) {
                return Fail(IMA_ERR_SYNTAX, 0);
            }
            addressBegin = p + 1;
            addressEnd = gt;
            addressRequired = true;
        } else {
            addressBegin = p;
            addressEnd = p + std::strlen(p);
        }
    } else if (const char* lt = std::strchr(p, '<')) {
        const char* gt = std::strchr(lt, '>');
        if (!gt) {
            return Fail(IMA_ERR_SYNTAX, 0);
        }
        nameEnd = lt;
        addressBegin = lt + 1;
        addressEnd = gt;
        addressRequired = true;
    } else {
        const char* end = p + std::strlen(p);
        while (end > p && IsBlank(end[-1])) {
            --end;
        }
        const char* lastBlank = nullptr;
        for (const char* q = p; q < end; ++q) {
            if (*q == ' ') {
                lastBlank = q;
            }
        }
        if (lastBlank) {
            nameEnd = lastBlank;
            addressBegin = lastBlank + 1;
        } else {
            nameEnd = p;
            addressBegin = p;
        }
        addressEnd = end;
    }
    if ((nameRequired && nameEnd == nameBegin) || (addressRequired && addressEnd == addressBegin)) {
        return Fail(IMA_ERR_SYNTAX, 0);
    }
    auto trimmed = [](const char* begin, const char* end) {
        while (end > begin && IsBlank(end[-1])) {
            --end;
        }
        return end;
    };
    nameEnd = trimmed(nameBegin, nameEnd);
    addressEnd = trimmed(addressBegin, addressEnd);
    const auto nameLength = static_cast<size_t>(nameEnd - nameBegin);
    const auto addressLength = static_cast<size_t>(addressEnd - addressBegin);
    if (nameLength >= size || addressLength >= size) {
        return Fail(IMA_ERR_SYNTAX, 0);
    }
    std::memcpy(name, nameBegin, nameLength);
    name[nameLength] = '\0';
    std::memcpy(address, addressBegin, addressLength);
    address[addressLength] = '\0';
    return addressLength > 0 ? 1 : 0;
}

IMAAPI int ImaGetCurrentDttm(DTTM* pdttm)
{
    if (!pdttm) {
        return Fail(IMA_ERR_ARG, 0);
    }
    const time_t now = static_cast<time_t>(winx::Clock().UnixTimeMs() / 1000);
    struct tm local {};
    if (!localtime_r(&now, &local)) {
        *pdttm = DTTM{};
        return 1;
    }
    pdttm->hour = local.tm_hour;
    pdttm->minute = local.tm_min;
    pdttm->second = local.tm_sec;
    pdttm->weekday = local.tm_wday;
    pdttm->day = local.tm_mday;
    pdttm->month = local.tm_mon + 1;
    pdttm->year = local.tm_year + 1900;
    pdttm->zone = static_cast<int32_t>(local.tm_gmtoff / 60);
    return 1;
}

IMAAPI char* ImaFormatDateField(IMM* /*pimm*/, const DTTM* pdttm)
{
    ClearError();
    DTTM now{};
    if (!pdttm) {
        ImaGetCurrentDttm(&now);
        pdttm = &now;
    }
    const int zoneHours = (pdttm->zone < 0 ? -pdttm->zone : pdttm->zone) / 60;
    if (pdttm->second < 0 || pdttm->second >= 60 || pdttm->minute < 0 || pdttm->minute >= 60 || pdttm->hour < 0 ||
        pdttm->hour >= 24 || pdttm->day < 1 || pdttm->day > 31 || pdttm->month < 1 || pdttm->month > 12 ||
        pdttm->year < 1990 || pdttm->year > 2099 || pdttm->weekday < 0 || pdttm->weekday >= 7 ||
        zoneHours > kMaxZoneHours) {
        return Fail(IMA_ERR_SYNTAX, static_cast<char*>(nullptr));
    }
    const int zone = pdttm->zone < 0 ? -pdttm->zone : pdttm->zone;
    CDsz text;
    if (!ImaAddDszFormat(&text, "%s, %u %s %u %02u:%02u:%02u %c%02u%02u", kWeekdays[pdttm->weekday], pdttm->day,
                         kMonths[pdttm->month - 1], pdttm->year, pdttm->hour, pdttm->minute, pdttm->second,
                         pdttm->zone < 0 ? '-' : '+', zone / 60, zone % 60)) {
        return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    return text.Release();
}

IMAAPI int ImaParseDateField(FLD* pfld, DTTM* pdttm)
{
    ClearError();
    if (!pfld || pfld->fld != kFieldDate) {
        return Fail(IMA_ERR_ARG, 0);
    }
    return ParseWithList(pfld, pdttm, false);
}

IMAAPI int ImaParseReceivedField(FLD* pfld, DTTM* pdttm)
{
    ClearError();
    if (!pfld || pfld->fld != kFieldReceived) {
        return Fail(IMA_ERR_ARG, 0);
    }
    return ParseWithList(pfld, pdttm, true);
}

}  // extern "C"
