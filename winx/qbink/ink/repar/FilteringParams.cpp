#include "qbink/ink/repar/FilteringParams.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace kx::ink::repar {

namespace {

namespace Element {
inline constexpr int32_t Preset = 0;
inline constexpr int32_t ReparFilter = 1;
inline constexpr int32_t Rarefy = 2;
inline constexpr int32_t Restoration = 3;
inline constexpr int32_t Online = 4;
inline constexpr int32_t Restore = 5;
inline constexpr int32_t Original = 6;
inline constexpr int32_t Filtered = 7;
inline constexpr int32_t Compressed = 8;
inline constexpr int32_t RstParams = 9;
inline constexpr int32_t Row = 10;
inline constexpr int32_t Logging = 11;
}  // namespace Element

const xml::BasicElementEntry<char> kElements[] = {
    {Element::Preset, "preset"},   {Element::ReparFilter, "reparfilter"}, {Element::Rarefy, "rarefy"},
    {Element::Restoration, "restoration"}, {Element::Online, "online"}, {Element::Restore, "restore"},
    {Element::Original, "original"}, {Element::Filtered, "filtered"}, {Element::Compressed, "compressed"},
    {Element::RstParams, "rstparams"}, {Element::Row, "row"}, {Element::Logging, "logging"},
};

const char* const kSpacingNames[8] = {"upif", "supif", "maxupif", "minupif", "uppf", "suppf", "maxuppf", "minuppf"};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower;
}

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Numbers in the C locale, the whole value or nothing.
std::optional<int32_t> ParseInt(std::string_view text)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(std::string_view text)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A word of a table, case-insensitively.
struct Word {
    const char* text;
    int32_t value;
};

template <size_t N>
std::optional<int32_t> LookUpWord(const Word (&words)[N], std::string_view value)
{
    const std::string lower = Lower(Trimmed(value));
    for (const Word& word : words)
        if (lower == word.text)
            return word.value;
    return std::nullopt;
}

const Word kBooleans[] = {{"true", 1}, {"yes", 1}, {"1", 1}, {"false", 0}, {"no", 0}, {"0", 0}};
const Word kKinds[] = {{"original", 1}, {"filtered", 2}, {"repar", 2}, {"compr", 3}, {"rare", 3}};
const Word kMethods[] = {{"none", 0}, {"chase", 1}, {"wndfilter", 2}, {"repar", 3}, {"restore", 4}};
const Word kTrails[] = {{"off", 0}, {"approx", 1}, {"full", 2}, {"repar", 3}, {"org", 4}};

std::optional<int32_t> NonNegative(std::string_view value)
{
    const std::optional<int32_t> number = ParseInt(value);
    return number && *number >= 0 ? number : std::nullopt;
}

std::optional<float> NonNegativeFloat(std::string_view value)
{
    const std::optional<float> number = ParseFloat(value);
    return number && *number >= 0 ? number : std::nullopt;
}

}  // namespace

RestorationTable RestorationTable::defaults()
{
    RestorationTable table;
    table.insert({0.0f, 0.0f, 5, 4, 5});
    table.insert({1.0f, 0.0f, 5, 4, 5});
    table.insert({2.0f, 0.0f, 5, 5, 9});
    table.insert({4.0f, 0.0f, 7, 5, 15});
    return table;
}

RestorationRow RestorationTable::lookup(float dupi, float dupp) const
{
    if (m_rows.empty())
        return RestorationRow{0, 0, 1, 0, 3};
    auto after = m_rows.upper_bound({dupi, dupp});
    if (after == m_rows.begin())
        return after->second;
    return std::prev(after)->second;
}

int32_t FilteringParams::methodForKind(int32_t kind) const
{
    return kind >= 1 && kind <= 3 ? restoreMethod[size_t(kind - 1)] : Method::None;
}

FilterOptionsParser::FilterOptionsParser() : xml::CXmlParser(kElements, int32_t(std::size(kElements))) {}

bool FilterOptionsParser::parseText(std::string_view text)
{
    if (!parse(text.data(), text.size()))
        m_failed = true;
    return !m_failed;
}

FilteringParams FilterOptionsParser::result() const
{
    return m_selected >= 0 ? m_presets[size_t(m_selected)] : FilteringParams{};
}

void FilterOptionsParser::Fail(std::string message)
{
    if (!m_failed) {
        m_failed = true;
        m_message = std::move(message);
    }
    requestStop();
}

void FilterOptionsParser::elementStart(int32_t code, const Attribute* attributes)
{
    if (m_failed)
        return;
    if (m_ignoredDepth > 0) {
        ++m_ignoredDepth;
        return;
    }
    if (code == Element::Preset) {
        if (m_current)
            return Fail({});
        m_presets.emplace_back();
        m_current = &m_presets.back();
        for (const Attribute* a = attributes; a && a->name; ++a) {
            const std::string name = Lower(a->name);
            if (name == "name") {
                m_current->presetName = a->value;
            } else if (name == "selected") {
                const std::optional<int32_t> on = LookUpWord(kBooleans, a->value);
                if (!on)
                    return Fail("'" + std::string(a->value) + "' is not an allowed value for the '" + a->name +
                                "' attribute");
                if (*on)
                    m_selected = int32_t(m_presets.size()) - 1;
            } else {
                return Fail("'" + std::string(a->name) + "' attribute is not allowed in this context");
            }
        }
        return;
    }
    if (!m_current)
        return Fail({});
    const bool kindElement = code == Element::Original || code == Element::Filtered || code == Element::Compressed;
    if (m_section == Section::Restore && !kindElement) {
        ++m_ignoredDepth;
        return;
    }
    if (m_section == Section::Table && code != Element::Row) {
        ++m_ignoredDepth;
        return;
    }
    if (code < 0 || (kindElement && m_section != Section::Restore) || (code == Element::Row && m_section != Section::Table))
        return Fail({});
    if (code == Element::Restore) {
        m_section = Section::Restore;
        m_sectionOpener = code;
        return;
    }
    if (code == Element::RstParams) {
        m_current->restoration.clear();
        m_section = Section::Table;
        m_sectionOpener = code;
        return;
    }
    if (code == Element::Restoration)
        return;
    ApplyAttributes(code, attributes);
}

void FilterOptionsParser::elementEnd(int32_t code)
{
    if (m_failed)
        return;
    if (m_ignoredDepth > 0) {
        --m_ignoredDepth;
        return;
    }
    if (code == Element::Preset) {
        if (m_section != Section::None)
            return Fail({});
        m_current = nullptr;
        return;
    }
    if (m_section != Section::None && code == m_sectionOpener) {
        m_section = Section::None;
        m_sectionOpener = -1;
    }
}

void FilterOptionsParser::ApplyAttributes(int32_t code, const Attribute* attributes)
{
    RestorationRow row;
    for (const Attribute* a = attributes; a && a->name; ++a) {
        const std::string_view value = a->value ? a->value : "";
        const std::optional<bool> valid = ApplyAttribute(code, Lower(a->name), value, row);
        if (!valid)
            return Fail("'" + std::string(a->name) + "' attribute is not allowed in this context");
        if (!*valid)
            return Fail("'" + std::string(value) + "' is not an allowed value for the '" + a->name + "' attribute");
    }
    if (code == Element::Row)
        m_current->restoration.insert(row);
}

// False for an error value, nothing for a name the element does not allow.
std::optional<bool> FilterOptionsParser::ApplyAttribute(int32_t code, std::string_view name, std::string_view value,
                                         RestorationRow& row)
{
    FilteringParams& params = *m_current;
    const auto set = [](auto& field, const auto& parsed) -> std::optional<bool> {
        if (!parsed)
            return false;
        field = *parsed;
        return true;
    };
    switch (code) {
    case Element::ReparFilter: {
        if (name == "pipeline") {
            if (Lower(Trimmed(value)) == "fast") {
                params.pipeline = 1;
            } else {
                params.pipeline = 0;
                params.kernelList = std::string(value);
            }
            return true;
        }
        if (name == "dparam") {
            const std::optional<float> density = ParseFloat(value);
            return set(params.density, density && *density > 0 && *density < 10 ? density : std::nullopt);
        }
        if (name == "pressure_factor")
            return set(params.pressureFactor, NonNegativeFloat(value));
        for (size_t i = 0; i < 8; ++i)
            if (name == kSpacingNames[i])
                return set(params.spacing[i], NonNegativeFloat(value));
        if (name == "extrepar") {
            const std::optional<int32_t> ends = ParseInt(value);
            return set(params.protectedEnds, ends && *ends <= 0 && *ends > INT32_MIN ? std::optional(-*ends) : std::nullopt);
        }
        if (name == "extra_iter_on_draw")
            return set(params.extraIterOnDraw, NonNegative(value));
        if (name == "extra_iter_on_load")
            return set(params.extraIterOnLoad, NonNegative(value));
        break;
    }
    case Element::Rarefy:
        if (name == "iter_after")
            return set(params.iterAfter, NonNegative(value));
        if (name == "degree")
            return set(params.degree, NonNegative(value));
        break;
    case Element::Online:
        if (name == "store")
            return set(params.storedKind, LookUpWord(kKinds, value));
        if (name == "display") {
            const std::optional<int32_t> display = LookUpWord(kMethods, value);
            return set(params.display, display && *display != Method::Restore ? display : std::nullopt);
        }
        if (name == "trail")
            return set(params.trail, LookUpWord(kTrails, value));
        if (name == "refresh") {
            const std::optional<int32_t> on = LookUpWord(kBooleans, value);
            return set(params.refresh, on ? std::optional<bool>(*on != 0) : std::nullopt);
        }
        break;
    case Element::Original:
    case Element::Filtered:
    case Element::Compressed:
        if (name == "mode")
            return set(params.restoreMethod[size_t(code - Element::Original)], LookUpWord(kMethods, value));
        break;
    case Element::Row: {
        if (name == "dupi")
            return set(row.dupi, ParseFloat(value));
        if (name == "dupp")
            return set(row.dupp, ParseFloat(value));
        const std::optional<int32_t> number = ParseInt(value);
        if (name == "dparam")
            return set(row.dparam, number && *number <= kMaxRowDparam ? number : std::nullopt);
        if (name == "niter")
            return set(row.niter, number && *number <= kMaxRowNiter ? number : std::nullopt);
        if (name == "fw")
            return set(row.fw, number && *number <= kMaxRowFw ? number : std::nullopt);
        break;
    }
    case Element::Logging:
        if (name == "loglevel")
            return set(params.logLevel, NonNegative(value));
        return true;  // the logging element's other attributes are not ours
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace kx::ink::repar
