#pragma once
// The tuning of the re-parametrising filter engine: the record with its
// built-in defaults (the preset "Desktop"), and the parser of the optional
// tuning file that can replace them.
//
// Plain values; the parser belongs to one reload on one thread.

#include "qbink/xml/XmlParser.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx::ink::repar {

// Restore methods (also the live display modes but 4).
namespace Method {
inline constexpr int32_t None = 0;
inline constexpr int32_t Chase = 1;
inline constexpr int32_t WindowFilter = 2;
inline constexpr int32_t Repar = 3;
inline constexpr int32_t Restore = 4;
}  // namespace Method

namespace Trail {
inline constexpr int32_t Off = 0;
inline constexpr int32_t Approx = 1;
inline constexpr int32_t Full = 2;
inline constexpr int32_t Repar = 3;
inline constexpr int32_t Org = 4;
}  // namespace Trail

// One row of the restoration table.
struct RestorationRow {
    float dupi = 0;   // stroke units per inch / view units per inch
    float dupp = 0;   // the same for units per pixel
    int32_t dparam = 1;  // up-sampling factor
    int32_t niter = 0;   // fitting passes
    int32_t fw = 3;      // window width

    bool operator==(const RestorationRow&) const = default;
};

// Rows ordered by (dupi, dupp), each key once.
class RestorationTable {
public:
    static RestorationTable defaults();
    void clear() { m_rows.clear(); }
    void insert(const RestorationRow& row) { m_rows[{row.dupi, row.dupp}] = row; }
    bool empty() const { return m_rows.empty(); }
    // The last row whose key is not above (dupi, dupp); the first row for a
    // pair below it; (0, 0, 1, 0, 3) for an empty table.
    RestorationRow lookup(float dupi, float dupp) const;

private:
    std::map<std::pair<float, float>, RestorationRow> m_rows;
};

// Bounds of a restoration row: larger values would make the restoration
// allocate and loop without bound.
inline constexpr int32_t kMaxRowDparam = 64;
inline constexpr int32_t kMaxRowFw = 63;
inline constexpr int32_t kMaxRowNiter = 16;

struct FilteringParams {
    std::string presetName = "Desktop";
    int32_t storedKind = 3;  // 1 original, 2 filtered, 3 compressed
    int32_t logLevel = 0;
    int32_t display = Method::Repar;
    std::array<int32_t, 3> restoreMethod{Method::Repar, Method::None, Method::Restore};  // kinds 1, 2, 3
    int32_t trail = Trail::Approx;
    bool refresh = false;
    bool jitterBuffer = true;
    float density = 0.9f;
    // upif, supif, maxupif, minupif, uppf, suppf, maxuppf, minuppf.
    std::array<float, 8> spacing{0, 0, 0, 0, 2.0f, 0, 0, 0};
    int32_t extraIterOnDraw = 2;
    int32_t extraIterOnLoad = 0;
    float pressureFactor = 0.04f;
    int32_t protectedEnds = 1;
    int32_t iterAfter = 0;
    int32_t degree = 3;
    int32_t pipeline = 0;  // 0 kernel list, 1 fast
    std::string kernelList = "{21 22 21} / 64; {21 22 21} / 64 #-1; {21 22 21} / 64 #-2";
    RestorationTable restoration = RestorationTable::defaults();

    // The method for a stored stroke's kind; 0 for kinds other than 1..3.
    int32_t methodForKind(int32_t kind) const;
};

// Reads the tuning file's presets. The result is the selected preset, or
// the built-in defaults when none is selected.
class FilterOptionsParser final : public xml::CXmlParser {
public:
    FilterOptionsParser();

    // False on a failure; `message()` then says why (empty for a failure
    // of the file's structure).
    [[nodiscard]] bool parseText(std::string_view text);
    FilteringParams result() const;
    const std::string& message() const { return m_message; }
    size_t presetCount() const { return m_presets.size(); }

    void elementStart(int32_t code, const Attribute* attributes) override;
    void elementEnd(int32_t code) override;
    void text(int32_t, std::string_view) override {}

private:
    enum class Section { None, Restore, Table };

    void Fail(std::string message);
    void ApplyAttributes(int32_t code, const Attribute* attributes);
    std::optional<bool> ApplyAttribute(int32_t code, std::string_view name, std::string_view value, RestorationRow& row);

    std::vector<FilteringParams> m_presets;
    int32_t m_selected = -1;
    FilteringParams* m_current = nullptr;
    Section m_section = Section::None;
    int32_t m_sectionOpener = -1;
    int32_t m_ignoredDepth = 0;
    bool m_failed = false;
    std::string m_message;
};

}  // namespace kx::ink::repar
