#include "qbclient/core/crypto/Md5.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

void WriteHex(const BYTE* digest, char16_t* out)
{
    for (std::size_t i = 0; i < CMd5::kDigestSize; ++i) {
        out[i * 2] = kHexDigits[digest[i] >> 4];
        out[i * 2 + 1] = kHexDigits[digest[i] & 0x0F];
    }
}

}  // namespace

namespace {

// Per-round shift amounts and the sine-derived constants of the algorithm.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

uint32_t ReadLittleEndian(const BYTE* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian(uint32_t value, BYTE* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

void CMd5::Init()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_bitCount[0] = m_bitCount[1] = 0;
    m_started = true;
}

void CMd5::ProcessBlock(const BYTE* block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = ReadLittleEndian(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t mixed;
        int word;
        if (step < 16) {
            mixed = (b & c) | (~b & d);
            word = step;
        } else if (step < 32) {
            mixed = (d & b) | (~d & c);
            word = (5 * step + 1) % 16;
        } else if (step < 48) {
            mixed = b ^ c ^ d;
            word = (3 * step + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            word = (7 * step) % 16;
        }
        const uint32_t rotated = RotateLeft(a + mixed + kSines[step] + words[word], kShifts[step]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* bytes, std::size_t count)
{
    if (!m_started)
        Init();
    if (count == 0 || !bytes)
        return;
    const auto* input = static_cast<const BYTE*>(bytes);
    std::size_t filled = (m_bitCount[0] >> 3) & 0x3F;
    const uint64_t bits = (static_cast<uint64_t>(m_bitCount[1]) << 32 | m_bitCount[0]) + (uint64_t{count} << 3);
    m_bitCount[0] = static_cast<uint32_t>(bits);
    m_bitCount[1] = static_cast<uint32_t>(bits >> 32);
    if (filled != 0) {
        const std::size_t taken = std::min(count, sizeof m_block - filled);
        std::memcpy(m_block + filled, input, taken);
        input += taken;
        count -= taken;
        filled += taken;
        if (filled < sizeof m_block)
            return;
        ProcessBlock(m_block);
    }
    for (; count >= sizeof m_block; input += sizeof m_block, count -= sizeof m_block)
        ProcessBlock(input);
    std::memcpy(m_block, input, count);
}

void CMd5::Final()
{
    if (!m_started)
        Init();
    BYTE length[8];
    WriteLittleEndian(m_bitCount[0], length);
    WriteLittleEndian(m_bitCount[1], length + 4);
    // 0x80, then zeros up to 56 bytes into a block, then the bit count.
    static constexpr BYTE kPadding[64] = {0x80};
    const std::size_t filled = (m_bitCount[0] >> 3) & 0x3F;
    Update(kPadding, filled < 56 ? 56 - filled : 120 - filled);
    Update(length, sizeof length);
    for (int i = 0; i < 4; ++i)
        WriteLittleEndian(m_state[i], m_digest + 4 * i);
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_bitCount, 0, sizeof m_bitCount);
    std::memset(m_block, 0, sizeof m_block);
    m_started = false;
}

void CMd5::Compute(const void* bytes, std::size_t count)
{
    Init();
    Update(bytes, count);
    Final();
}

void Md5DigestToHex(const BYTE digest[CMd5::kDigestSize], CString& out)
{
    char16_t text[CMd5::kDigestSize * 2];
    WriteHex(digest, text);
    out = CString(text, static_cast<int>(CMd5::kDigestSize * 2));
}

CString Md5ToHex(CMd5& md5, const void* bytes, std::size_t count, CString& out)
{
    md5.Compute(bytes, count);
    Md5DigestToHex(md5.GetDigest(), out);
    return out;
}

void Md5ToHexBuffer(CMd5& md5, const void* bytes, std::size_t count, char16_t* buffer)
{
    md5.Compute(bytes, count);
    WriteHex(md5.GetDigest(), buffer);
    buffer[CMd5::kDigestSize * 2] = 0;
}
