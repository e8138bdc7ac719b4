#include "qbclient/core/files/SealedZipImage.h"

#include "qbclient/core/crypto/Rc2.h"
#include "qbclient/core/files/MemoryZip.h"

#include <cstdint>

namespace {

constexpr UINT kEffectiveKeyBits = 1024;
constexpr std::size_t kBlock = 8;

// The expanded key, overwritten with zeros however its user ends.
class CExpandedKey {
public:
    explicit CExpandedKey(const SealedZipKey& key)
    {
        m_valid = Rc2SetKey(m_table, key.data(), static_cast<UINT>(key.size()), kEffectiveKeyBits);
    }
    ~CExpandedKey()
    {
        volatile BYTE* p = reinterpret_cast<volatile BYTE*>(&m_table);
        for (std::size_t i = 0; i < sizeof m_table; ++i)
            p[i] = 0;
    }
    CExpandedKey(const CExpandedKey&) = delete;
    CExpandedKey& operator=(const CExpandedKey&) = delete;

    bool IsValid() const { return m_valid; }
    const Rc2KeyTable& Table() const { return m_table; }

private:
    Rc2KeyTable m_table{};
    bool m_valid = false;
};

}  // namespace

bool SealZipImage(const SealedZipKey& key, const std::string& entryName, const std::string& content,
                  std::string& image)
{
    std::string archive;
    if (!WriteSingleEntryZip(entryName, content, archive) || archive.size() > 0xFFFFFFFFu - 16)
        return false;
    const auto length = static_cast<std::uint32_t>(archive.size());
    std::string plain;
    plain.reserve((4 + archive.size() + kBlock - 1) / kBlock * kBlock);
    for (int shift = 0; shift < 32; shift += 8)
        plain.push_back(static_cast<char>((length >> shift) & 0xFF));
    plain += archive;
    plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, '\0');
    const CExpandedKey expanded(key);
    if (!expanded.IsValid())
        return false;
    Rc2Encrypt(expanded.Table(), reinterpret_cast<BYTE*>(plain.data()), static_cast<UINT>(plain.size()));
    image = std::move(plain);
    return true;
}

SealedZipError OpenZipImage(const SealedZipKey& key, std::string& image, const std::string& entryName,
                            std::size_t maxBytes, std::string& content)
{
    // Deciphering stops at whole blocks: a tail would be read past the data.
    if (image.size() < kBlock || image.size() % kBlock != 0 || image.size() > 0xFFFFFFFFu)
        return SealedZipError::Corrupt;
    {
        const CExpandedKey expanded(key);
        if (!expanded.IsValid())
            return SealedZipError::BadKey;
        Rc2Decrypt(expanded.Table(), reinterpret_cast<BYTE*>(image.data()), static_cast<UINT>(image.size()));
    }
    const auto* plain = reinterpret_cast<const BYTE*>(image.data());
    const std::size_t length = std::size_t{plain[0]} | std::size_t{plain[1]} << 8 | std::size_t{plain[2]} << 16 |
                               std::size_t{plain[3]} << 24;
    if (length > image.size() - 4)
        return SealedZipError::Corrupt;
    ZipReadError error = ZipReadError::None;
    if (!ReadZipEntry(plain + 4, length, entryName, maxBytes, content, &error))
        return error == ZipReadError::NotAnArchive ? SealedZipError::NotAnArchive : SealedZipError::BadEntry;
    return SealedZipError::None;
}
