#include "crypto/rsa_helpers.h"

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "crypto/hex.h"
#include "crypto/key_files.h"
#include "support/daemon_test.h"
#include "support/heap_in_use.h"

namespace {

using air::operator+;
using testing::ElementsAre;
using testing::HasSubstr;

class RsaHelpersTest : public DaemonTest {
 protected:
  air::Bytes encrypt(const std::string& pem, const air::Bytes& data) {
    out_.fill(0);
    out_len_ = 999;
    EXPECT_EQ(rsa_encrypt_by_pub_key(air::from_text(pem), data, out_, out_len_), 0);
    return {out_.begin(), out_.begin() + out_len_};
  }

  air::Bytes decrypt(const air::Bytes& cipher) {
    out_.fill(0);
    out_len_ = 999;
    EXPECT_EQ(rsa_decrypt_by_pri_key(cipher, out_, out_len_), 0);
    return {out_.begin(), out_.begin() + out_len_};
  }

  // What was printed of an operation without a result.
  std::string refusal() const {
    EXPECT_TRUE(out_len_ == 0 && out_ == RsaBuffer{});
    return printed();
  }

  static air::Bytes pattern(std::size_t size) {
    air::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<std::uint8_t>('A' + i % 23);
    }
    return bytes;
  }

  RsaBuffer out_{};
  std::uint16_t out_len_ = 0;
};

TEST_F(RsaHelpersTest, MakesAPairInItsTwoFilesForNobodyElseToRead) {
  for (const char* file : {RSA_PRI_FILE, RSA_PUB_FILE}) {  // made by somebody else, and linked away
    write_file("/tmp/theirs", std::string(5000, 'x'));
    ASSERT_EQ(symlink("/tmp/theirs", file), 0);
  }
  rsa_gen_key_pair();
  EXPECT_EQ(read_file("/tmp/theirs"), std::string(5000, 'x'));
  EXPECT_THAT(platform().journal, ElementsAre("$ cat /tmp/rsa_pri.pem", "$ cat /tmp/rsa_pub.pem"));
  EXPECT_EQ(std::filesystem::status(RSA_PRI_FILE).permissions(), std::filesystem::perms{0600});
  EXPECT_EQ(std::filesystem::status(RSA_PUB_FILE).permissions(), std::filesystem::perms{0644});
  const std::string pri = read_file(RSA_PRI_FILE);
  const std::string pub = read_file(RSA_PUB_FILE);
  EXPECT_THAT(pri, testing::StartsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
  EXPECT_THAT(pri, testing::EndsWith("-----END RSA PRIVATE KEY-----\n"));
  EXPECT_THAT(pub, testing::StartsWith("-----BEGIN PUBLIC KEY-----\n"));
  EXPECT_THAT(pub, testing::EndsWith("IDAQAB\n-----END PUBLIC KEY-----\n")) << "exponent 65537";
  EXPECT_EQ(pub.size(), 451U);  // 2048 bits
  EXPECT_EQ(decrypt_with(pri, encrypt_for(pub, pattern(256))), pattern(256));
  rsa_gen_key_pair();
  EXPECT_NE(read_file(RSA_PRI_FILE), pri);
}

TEST_F(RsaHelpersTest, EncryptsAndDecryptsZeroFilledBlocksOf256) {
  const PeerKey& key = peer_key();
  write_file(RSA_PRI_FILE, key.private_pem);
  for (const std::size_t size : {0U, 1U, 256U, 257U, 470U, 512U, 513U, 1024U}) {
    air::Bytes whole = pattern(size);
    whole.resize(std::max<std::size_t>(1, (size + 255) / 256) * 256);
    EXPECT_EQ(decrypt_with(key.private_pem, encrypt(key.public_pem, pattern(size))), whole) << size;
    EXPECT_EQ(decrypt(encrypt_for(key.public_pem, pattern(size))), whole) << size;
  }
  std::size_t memory = 0;
  for (std::size_t i = 0; i < 21; ++i) {  // another file each time, and the same key
    write_file(RSA_PRI_FILE, key.private_pem + std::string(i % 2, '\n'));
    decrypt(air::Bytes(256, 0));
    EXPECT_TRUE(decryption_had_a_key());
    memory = i == 0 ? heap_in_use() : memory;
  }
  EXPECT_LT(heap_in_use(), memory + 60000) << "20 keys take some 100,000";
  const air::Bytes with_a_stray_byte = encrypt_for(key.public_pem, pattern(256)) + air::Bytes{0};
  EXPECT_EQ(decrypt(with_a_stray_byte), pattern(256) + air::Bytes(256));
}

TEST_F(RsaHelpersTest, ARefusedPeerKeyGivesNoOutput) {
  const std::string pem = peer_key().public_pem;
  const std::string enciphered =
      "-----BEGIN PUBLIC KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,"
      "00112233445566778899AABBCCDDEEFF\n\nMIIBIjANBgkqhkiG9w0BAQEF\n-----END PUBLIC KEY-----\n";
  testing::internal::CaptureStderr();
  for (const std::string& bad :
       {std::string(), std::string("garbage"), pem.substr(0, 300), peer_key().private_pem,
        std::string(pem).replace(100, 1, 1, '\0'), enciphered}) {
    encrypt(bad, pattern(10));
    EXPECT_EQ(refusal(), "peer key of " + std::to_string(bad.size()) + " bytes is no public key\n");
  }
  write_file(RSA_PRI_FILE, std::regex_replace(enciphered, std::regex("PUBLIC"), "RSA PRIVATE"));
  decrypt(pattern(256));
  EXPECT_EQ(refusal(), "file:/tmp/rsa_pri.pem holds no private key\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nobody is there to give a pass phrase";
  for (const int bits : {1024, 3072}) {
    encrypt(peer_key(bits).public_pem, pattern(10));
    EXPECT_EQ(refusal(),
              "peer key is not usable: " + std::to_string(bits) + " bits instead of 2048\n");
  }
}

TEST_F(RsaHelpersTest, AFailedOrOversizedOperationLeavesNoOutputWhateverItsFirstBlocksHold) {
  const air::Bytes too_large(256, 0xff);  // above every modulus
  const std::string reason = "cryption failed: error:[^\n]+data too large for modulus\n$";
  encrypt(peer_key().public_pem, pattern(256) + too_large);
  EXPECT_THAT(refusal(), testing::ContainsRegex("ciphertext.65535.\nen" + reason));
  encrypt(peer_key().public_pem, pattern(1025));
  EXPECT_EQ(refusal(), "data size (1025) is over the bound (1024), refused\n");

  write_file(RSA_PRI_FILE, peer_key().private_pem);
  decrypt(encrypt_for(peer_key().public_pem, pattern(256)) + too_large);
  EXPECT_THAT(refusal(), testing::ContainsRegex("ciphertext.65535.\nde" + reason));
  decrypt(too_large);
  EXPECT_THAT(refusal(), testing::ContainsRegex("paintext.65535.: \nde" + reason));
  decrypt(pattern(1025));
  EXPECT_EQ(refusal(), "data size (1025) is over the bound (1024), refused\n");
}

TEST_F(RsaHelpersTest, AMissingOrWrongPrivateKeyFileGivesNoOutput) {
  decrypt(pattern(256));
  EXPECT_EQ(refusal(), "file:/tmp/rsa_pri.pem holds no private key\n");
  write_file(RSA_PRI_FILE, "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n");
  decrypt(pattern(256));
  EXPECT_EQ(refusal(), "file:/tmp/rsa_pri.pem holds no private key\n");
  write_file(RSA_PRI_FILE, peer_key(3072).private_pem);
  decrypt(pattern(256));
  EXPECT_THAT(refusal(), HasSubstr("own key is not usable: 3072 bits instead of 2048\n"));
}

TEST_F(RsaHelpersTest, HexadecimalIsTwoLowerCaseDigitsAByte) {
  using namespace std::string_literals;
  const air::Bytes bytes = {0x00, 0x0A, 0xFF};
  std::string text = "????????";
  EXPECT_EQ(bytes_to_hex_string({}, text), 0);
  EXPECT_EQ(bytes_to_hex_string(bytes, std::span(text).first(6)), -1);
  EXPECT_EQ(text, "????????");
  EXPECT_EQ(bytes_to_hex_string(bytes, std::span(text).first(7)), 0);
  EXPECT_EQ(text, "000aff\0?"s);
  EXPECT_EQ(printed(),
            "hex_string(8): \n????????\nNot enough buff len to store hex string...\n"
            "hex_string(7): \n000aff\n");
}

}  // namespace
