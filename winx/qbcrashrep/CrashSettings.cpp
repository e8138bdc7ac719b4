#include "qbcrashrep/CrashSettings.h"

#include <cstdint>
#include <cstring>

namespace {

// Little-endian 32-bit numbers; texts as a count of UTF-16 units and the units.
void PutNumber(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutText(std::string& out, const CString& text)
{
    PutNumber(out, static_cast<uint32_t>(text.GetLength()));
    out.append(reinterpret_cast<const char*>(text.GetString()), static_cast<size_t>(text.GetLength()) * 2);
}

class CReader {
public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}

    bool Number(uint32_t& value)
    {
        if (m_bytes.size() < 4)
            return false;
        value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(m_bytes[static_cast<size_t>(i)]);
        m_bytes.remove_prefix(4);
        return true;
    }

    bool Text(CString& text)
    {
        uint32_t units = 0;
        if (!Number(units) || units > m_bytes.size() / 2)
            return false;
        std::u16string value(units, u'\0');
        std::memcpy(value.data(), m_bytes.data(), units * 2);
        m_bytes.remove_prefix(units * 2);
        text = CString(std::move(value));
        return true;
    }

    bool AtEnd() const { return m_bytes.empty(); }

private:
    std::string_view m_bytes;
};

constexpr uint32_t kMagic = 0x53524351;  // "QCRS"

}  // namespace

std::string CCrashSettings::Serialize() const
{
    std::string out;
    PutNumber(out, kMagic);
    for (const CString* text : {&hostFileName, &hostVersion, &hostTitle, &osName, &osDescription, &crashFolder,
                                &deviceId, &revision, &targetPath})
        PutText(out, *text);
    PutNumber(out, static_cast<uint32_t>(options));
    PutNumber(out, static_cast<uint32_t>(info.size()));
    for (const auto& [key, text] : info) {
        PutNumber(out, key);
        PutText(out, text);
    }
    return out;
}

bool CCrashSettings::Deserialize(std::string_view bytes)
{
    CReader reader(bytes);
    CCrashSettings value;
    uint32_t magic = 0;
    if (!reader.Number(magic) || magic != kMagic)
        return false;
    for (CString* text : {&value.hostFileName, &value.hostVersion, &value.hostTitle, &value.osName,
                          &value.osDescription, &value.crashFolder, &value.deviceId, &value.revision,
                          &value.targetPath})
        if (!reader.Text(*text))
            return false;
    uint32_t options = 0;
    uint32_t count = 0;
    if (!reader.Number(options) || !reader.Number(count))
        return false;
    value.options = static_cast<LONG>(options);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        CString text;
        if (!reader.Number(key) || !reader.Text(text))
            return false;
        value.info[key] = text;
    }
    if (!reader.AtEnd())
        return false;
    *this = std::move(value);
    return true;
}
