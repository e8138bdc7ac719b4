// Signature checks of small PE images the test writes and signs with
// Debian's osslsigncode under a CA made with the openssl tool: valid,
// unsigned, altered, signed by an unknown CA, missing; and the key hashes
// of the code-signing certificates they carry.

#include "qbclient/app/base/security/CodeSigning.h"

#include "testing/CodeSigningTrust.h"
#include "testing/Programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using coralink::testing::RunProgram;

class CodeSigningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/coralink-codesign-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_dir = pattern;
        MakeCa("ca");
        MakeCa("other");
        ASSERT_EQ(Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("leaf.key"), "-out",
                           Path("leaf.csr"), "-subj", "/CN=Signer"}),
                  0);
        std::ofstream(Path("leaf.cnf")) << "basicConstraints=CA:FALSE\nextendedKeyUsage=codeSigning\n"
                                           "keyUsage=digitalSignature\n";
        ASSERT_EQ(Openssl({"x509", "-req", "-in", Path("leaf.csr"), "-CA", Path("ca.pem"), "-CAkey", Path("ca.key"),
                           "-CAcreateserial", "-out", Path("leaf.pem"), "-days", "2", "-extfile", Path("leaf.cnf")}),
                  0);
        std::ofstream(Path("chain.pem")) << Read(Path("leaf.pem")) << Read(Path("ca.pem"));
        WriteMinimalPe(Path("unsigned.exe"));
        ASSERT_EQ(RunProgram({"osslsigncode", "sign", "-certs", Path("chain.pem"), "-key", Path("leaf.key"), "-in",
                              Path("unsigned.exe"), "-out", Path("signed.exe")},
                             &s_ignored),
                  0);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(s_dir, ignored);
    }
    void TearDown() override { coralink::testing::SetCodeSigningTestAnchor(""); }

    static std::string Path(const std::string& name) { return s_dir + "/" + name; }
    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static int Openssl(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "openssl");
        return RunProgram(arguments, &s_ignored);
    }
    static void MakeCa(const std::string& name)
    {
        ASSERT_EQ(Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path(name + ".key"), "-out",
                           Path(name + ".pem"), "-subj", "/CN=Test CA " + name, "-days", "2", "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign"}),
                  0);
    }
    // The headers of a 64-bit image with no sections, padded to 1 KiB.
    static void WriteMinimalPe(const std::string& path)
    {
        std::string bytes(0x400, '\0');
        const auto put = [&](size_t at, uint64_t value, int size) {
            for (int i = 0; i < size; ++i)
                bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
        };
        bytes[0] = 'M';
        bytes[1] = 'Z';
        put(0x3C, 0x40, 4);
        bytes.replace(0x40, 4, std::string("PE\0\0", 4));
        put(0x44, 0x8664, 2);    // machine
        put(0x54, 240, 2);       // optional header size
        put(0x56, 0x22, 2);      // characteristics
        const size_t optional = 0x58;
        put(optional, 0x20B, 2);
        put(optional + 16, 0x1000, 4);
        put(optional + 24, 0x140000000, 8);
        put(optional + 32, 0x1000, 4);
        put(optional + 36, 0x200, 4);
        put(optional + 48, 6, 2);
        put(optional + 56, 0x1000, 4);
        put(optional + 60, 0x200, 4);
        put(optional + 68, 2, 2);
        put(optional + 108, 16, 4);  // data directories
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Base64 of the SHA-256 of the leaf's SubjectPublicKeyInfo, as openssl
    // computes it.
    static std::string LeafKeyHash()
    {
        EXPECT_EQ(Openssl({"x509", "-in", Path("leaf.pem"), "-pubkey", "-noout", "-out", Path("pub.pem")}), 0);
        EXPECT_EQ(Openssl({"pkey", "-pubin", "-in", Path("pub.pem"), "-outform", "DER", "-out", Path("pub.der")}), 0);
        EXPECT_EQ(Openssl({"dgst", "-sha256", "-binary", "-out", Path("digest.bin"), Path("pub.der")}), 0);
        std::string text;
        EXPECT_EQ(RunProgram({"openssl", "base64", "-A", "-in", Path("digest.bin")}, &text), 0);
        return text;
    }
    static CString Wide(const std::string& path) { return CString(path.c_str()); }

    static std::string s_dir;
    static std::string s_ignored;
};

std::string CodeSigningTest::s_dir;
std::string CodeSigningTest::s_ignored;

TEST_F(CodeSigningTest, UnsignedImageHasNoSignatureAndNoHash)
{
    EXPECT_EQ(VerifyFileSignature(Wide(Path("unsigned.exe"))), FILE_SIGNATURE_NONE);
    EXPECT_TRUE(GetCodeSigningKeyHashes(Wide(Path("unsigned.exe"))).empty());
}

TEST_F(CodeSigningTest, SignedImageVerifiesAgainstItsCaAndGivesTheLeafHashOnly)
{
    coralink::testing::SetCodeSigningTestAnchor(Path("ca.pem"));
    EXPECT_EQ(VerifyFileSignature(Wide(Path("signed.exe"))), FILE_SIGNATURE_VALID);
    const std::vector<CString> hashes = GetCodeSigningKeyHashes(Wide(Path("signed.exe")));
    // The CA's certificate travels in the signature too, but is skipped.
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].GetLength(), 44);
    EXPECT_EQ(hashes[0].ToUtf8(), LeafKeyHash());
}

TEST_F(CodeSigningTest, UnknownCaOrAlteredImageFails)
{
    // The system's anchors do not know the test CA.
    EXPECT_EQ(VerifyFileSignature(Wide(Path("signed.exe"))), FILE_SIGNATURE_FAILED);
    coralink::testing::SetCodeSigningTestAnchor(Path("other.pem"));
    EXPECT_EQ(VerifyFileSignature(Wide(Path("signed.exe"))), FILE_SIGNATURE_FAILED);

    coralink::testing::SetCodeSigningTestAnchor(Path("ca.pem"));
    std::string bytes = Read(Path("signed.exe"));
    bytes[0x300] ^= 0x01;  // inside the hashed headers
    std::ofstream(Path("altered.exe"), std::ios::binary) << bytes;
    EXPECT_EQ(VerifyFileSignature(Wide(Path("altered.exe"))), FILE_SIGNATURE_FAILED);
    // The hashes do not depend on trust.
    EXPECT_EQ(GetCodeSigningKeyHashes(Wide(Path("altered.exe"))).size(), 1u);
}

TEST_F(CodeSigningTest, MissingOrForeignFiles)
{
    EXPECT_TRUE(GetCodeSigningKeyHashes(Wide(Path("missing.exe"))).empty());
    EXPECT_EQ(VerifyFileSignature(Wide(Path("missing.exe"))), FILE_SIGNATURE_VERIFY_ERROR);
    std::ofstream(Path("text.exe")) << "not an image";
    EXPECT_EQ(VerifyFileSignature(Wide(Path("text.exe"))), FILE_SIGNATURE_NONE);
    EXPECT_TRUE(GetCodeSigningKeyHashes(Wide(Path("text.exe"))).empty());
    // A certificate table that runs past the end of the file.
    std::string bytes = Read(Path("signed.exe"));
    bytes.resize(bytes.size() - 16);
    std::ofstream(Path("cut.exe"), std::ios::binary) << bytes;
    EXPECT_TRUE(GetCodeSigningKeyHashes(Wide(Path("cut.exe"))).empty());
    EXPECT_NE(VerifyFileSignature(Wide(Path("cut.exe"))), FILE_SIGNATURE_VALID);
}

}  // namespace
