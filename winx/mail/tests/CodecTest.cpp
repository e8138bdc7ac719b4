// The content codecs: the documented vectors, resumable calls through small
// buffers, and round trips over every byte value.

#include "ImaTestSupport.h"

#include <random>

using namespace imatest;

namespace {

using Codec = unsigned (*)(const char**, unsigned*, char*, unsigned);

// Runs a codec once; returns the output, leaves the rest in `left`.
std::string Once(Codec codec, const std::string& input, unsigned size, unsigned* left = nullptr,
                 unsigned* result = nullptr)
{
    const char* src = input.data();
    unsigned length = static_cast<unsigned>(input.size());
    std::string out(size, '\0');
    const unsigned n = codec(&src, &length, out.data(), size);
    if (left) {
        *left = length;
    }
    if (result) {
        *result = n;
    }
    out.resize(n);
    return out;
}

// Runs a codec until the input is consumed, joining the pieces with `glue`.
std::string Whole(Codec codec, const std::string& input, unsigned size, const char* glue = "")
{
    const char* src = input.data();
    unsigned length = static_cast<unsigned>(input.size());
    std::string out;
    std::string piece(size, '\0');
    while (length > 0) {
        const unsigned before = length;
        const unsigned n = codec(&src, &length, piece.data(), size);
        EXPECT_EQ(ImaGetLastError(), IMA_OK);
        if (n == 0 && length == before) {
            break;
        }
        out.append(piece.data(), n);
        out += glue;
    }
    return out;
}

}  // namespace

TEST(ImaCodecTest, Base64Vectors)
{
    EXPECT_EQ(Once(ImaEncodeBase64, "Man", 76), "TWFu");
    EXPECT_EQ(Once(ImaEncodeBase64, "Ma", 76), "TWE=");
    EXPECT_EQ(Once(ImaEncodeBase64, "M", 76), "TQ==");
    unsigned left = 0;
    const std::string hundred(100, 'x');
    EXPECT_EQ(Once(ImaEncodeBase64, hundred, 76, &left).size(), 76u);
    EXPECT_EQ(left, 43u);
    const std::string rest = Once(ImaEncodeBase64, hundred.substr(57), 76, &left);
    EXPECT_EQ(rest.size(), 60u);
    EXPECT_EQ(rest.substr(58), "==");

    EXPECT_EQ(Once(ImaDecodeBase64, "TWFu", 3), "Man");
    EXPECT_EQ(Once(ImaDecodeBase64, "TWE=", 3), "Ma");
    EXPECT_EQ(Once(ImaDecodeBase64, "TQ==", 3), "M");
    unsigned result = 9;
    EXPECT_EQ(Once(ImaDecodeBase64, "TWFuT", 3, &left, &result), "");
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_INCOMPLETE);
    EXPECT_EQ(left, 5u);  // the source stays where it was
    Once(ImaDecodeBase64, "TW.u", 3);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    Once(ImaDecodeBase64, "TWFu", 2);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_ARG);
    // A full output stops before the next group.
    EXPECT_EQ(Once(ImaDecodeBase64, "TWFuTWFu", 4, &left), "Man");
    EXPECT_EQ(left, 4u);
}

TEST(ImaCodecTest, QuotedPrintableVectors)
{
    unsigned left = 0;
    const std::string letters(100, 'q');
    EXPECT_EQ(Once(ImaEncodeQtdPrn, letters, 76, &left), std::string(73, 'q') + "=");
    EXPECT_EQ(left, 27u);
    EXPECT_EQ(Once(ImaEncodeQtdPrn, "a b\r\nnext", 76, &left), "a b");  // hard line end consumed
    EXPECT_EQ(left, 4u);
    EXPECT_EQ(Once(ImaEncodeQtdPrn, "end \r\n", 76), "end=20");
    EXPECT_EQ(Once(ImaEncodeQtdPrn, "tab\t", 76), "tab=09");
    EXPECT_EQ(Once(ImaEncodeQtdPrn, "x=\xE9", 76), "x=3D=E9");
    // A soft break after the last blank of a long line.
    const std::string words = std::string(60, 'w') + " " + std::string(30, 'v');
    EXPECT_EQ(Once(ImaEncodeQtdPrn, words, 76, &left), std::string(60, 'w') + " =");
    EXPECT_EQ(left, 30u);

    EXPECT_EQ(Once(ImaDecodeQtdPrn, "a=3Db", 76), "a=b");
    EXPECT_EQ(Once(ImaDecodeQtdPrn, "a=3db", 76), "a=b");
    EXPECT_EQ(Once(ImaDecodeQtdPrn, "soft=  \r\n", 76, &left), "soft");
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(Once(ImaDecodeQtdPrn, "hard\r\n", 76), "hard\r\n");
    Once(ImaDecodeQtdPrn, "bad=G1", 76);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
}

TEST(ImaCodecTest, UuencodeVectors)
{
    const std::string bytes(45, 'u');
    unsigned left = 0;
    const std::string line = Once(ImaUUEncode, bytes, 61);
    EXPECT_EQ(line.size(), 61u);
    EXPECT_EQ(line[0], 'M');
    EXPECT_EQ(Once(ImaUUEncode, "Cat", 61), "#0V%T");
    EXPECT_EQ(Once(ImaUUEncode, "C", 61), "!0P``");
    unsigned result = 9;
    EXPECT_EQ(Once(ImaUUEncode, "Cat", 4, &left, &result), "");  // no group fits the smallest buffer
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(left, 3u);
    left = 7;
    EXPECT_EQ(Once(ImaUUDecode, "`", 61, &left), "");
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(ImaGetLastError(), IMA_OK);
    EXPECT_EQ(Once(ImaUUDecode, "#0V%T", 61), "Cat");
    EXPECT_EQ(Once(ImaUUDecode, "!0P``", 61), "C");
    EXPECT_EQ(Once(ImaUUDecode, "end", 61, &left), "");  // not a data line
    EXPECT_EQ(left, 0u);
    Once(ImaUUDecode, "#0V", 61);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_INCOMPLETE);
}

TEST(ImaCodecTest, RoundTripsThroughSmallBuffers)
{
    std::mt19937 random(7);
    std::string bytes(1000, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    // Base64 and uuencode: line by line, each line decoded on its own.
    auto lines = [](const std::string& text) {
        std::vector<std::string> result;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            result.push_back(text.substr(start, end - start));
        }
        return result;
    };
    std::string decoded;
    for (const std::string& line : lines(Whole(ImaEncodeBase64, bytes, 76, "\n"))) {
        decoded += Whole(ImaDecodeBase64, line, 7);
    }
    EXPECT_EQ(decoded, bytes);
    decoded.clear();
    for (const std::string& line : lines(Whole(ImaUUEncode, bytes, 61, "\n"))) {
        decoded += Whole(ImaUUDecode, line, 64);
    }
    EXPECT_EQ(decoded, bytes);
    // Quoted-printable keeps the hard line ends of the content.
    const std::string text = "caf\xE9 = ok\r\nline two \r\n" + std::string(200, 'l') + "\r\n";
    decoded.clear();
    for (const std::string& line : lines(Whole(ImaEncodeQtdPrn, text, 76, "\r\n"))) {
        decoded += Whole(ImaDecodeQtdPrn, line + "\n", 76);
    }
    EXPECT_EQ(decoded, text);
}
