#include "results/decrypt.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "base/box_files.h"
#include "base/bytes.h"
#include "results/json.h"

namespace lab {

namespace {

constexpr std::size_t kBlock = 256;
constexpr std::size_t kData = 9;  // where a frame's data begins in its body

template <auto Free>
struct Freed {
  template <typename Thing>
  void operator()(Thing* thing) const {
    Free(thing);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY_free>>;
using Keys = std::vector<Key>;

// All that a daemon has printed, one for each time that it made a pair.
Keys keys_in(const std::string& printed) {
  constexpr const char* kBegin = "-----BEGIN RSA PRIVATE KEY-----";
  Keys keys;
  for (std::size_t at = printed.find(kBegin); at != std::string::npos;
       at = printed.find(kBegin, at + 1)) {
    const std::unique_ptr<BIO, Freed<BIO_free>> text(
        BIO_new_mem_buf(&printed[at], static_cast<int>(printed.size() - at)));
    Key key(PEM_read_bio_PrivateKey(text.get(), nullptr, nullptr, nullptr));
    if (key != nullptr) {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

// Empty where the key is not the right one, most often; a wrong key may give any bytes as well.
Bytes decrypt(EVP_PKEY* key, View cipher) {
  const std::unique_ptr<EVP_PKEY_CTX, Freed<EVP_PKEY_CTX_free>> context(
      EVP_PKEY_CTX_new(key, nullptr));
  if (context == nullptr || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) != 1) {
    return {};
  }
  Bytes plain(cipher.size());
  for (std::size_t at = 0; at < cipher.size(); at += kBlock) {
    std::size_t size = kBlock;
    if (EVP_PKEY_decrypt(context.get(), &plain[at], &size, &cipher[at], kBlock) != 1) {
      return {};
    }
  }
  return plain;
}

// The values of `count` elements with the tags 1, 2, ..., behind which there are zeros only.
std::vector<View> elements_of(View plain, std::size_t count) {
  std::vector<View> values;
  std::size_t at = 0;
  while (values.size() < count && at + 3 <= plain.size() && plain[at] == values.size() + 1) {
    values.push_back(slice(plain, at + 3, be16(plain, at + 1).value_or(0)));
    at += 3 + be16(plain, at + 1).value_or(0);
  }
  const View rest = slice(plain, at);
  const bool whole = values.size() == count && at <= plain.size() &&
                     std::all_of(rest.begin(), rest.end(), [](auto byte) { return byte == 0; });
  return whole ? values : std::vector<View>{};
}

// As it may be shown on a terminal: anybody may have put anything into a frame.
std::string shown(View value) {
  std::string text;
  for (const std::uint8_t byte : value) {
    if (text.ends_with('\n')) {
      text += "    ";
    }
    if (byte == '\n') {
      text += '\n';
    } else if (byte != 0) {
      text += byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '?';
    }
  }
  return text;
}

struct Sent {
  double time;
  int operation;
  std::string from, to;
  Bytes cipher;
};

std::string text_in(const cJSON* entry, const char* key) {
  const char* text = cJSON_GetStringValue(cJSON_GetObjectItem(entry, key));
  return text != nullptr ? text : "";
}

std::vector<Sent> sealed_in(const cJSON* timeline) {
  std::vector<Sent> all;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, timeline) {
    const double operation = cJSON_GetNumberValue(cJSON_GetObjectItem(entry, "operation"));
    const auto body = parse_hex(text_in(entry, "body"));
    if ((operation == 1002 || operation == 1003) && body && text_in(entry, "what") == "frame") {
      const View data = slice(*body, kData, be16(*body, kData - 2).value_or(0));
      all.push_back({cJSON_GetNumberValue(cJSON_GetObjectItem(entry, "t")),
                     static_cast<int>(operation), text_in(entry, "unit"), text_in(entry, "to"),
                     Bytes(data.begin(), data.end())});
    }
  }
  return all;
}

// The run's folder, each station's keys once they were asked for, and what was shown already.
struct Decryption {
  std::string folder;
  std::map<std::string, Keys> keys;
  std::map<std::pair<std::string, Bytes>, double> seen;
};

const Keys& keys_of(Decryption& run, const std::string& station) {
  const auto known = run.keys.find(station);
  if (known != run.keys.end()) {
    return known->second;
  }
  // A station's name is in the timeline what its files are called; any other address has none.
  const bool is_name = station.find_first_of("/:") == std::string::npos;
  const auto printed = is_name ? read_file(run.folder + "/" + station + ".stdout") : std::nullopt;
  return run.keys[station] = keys_in(printed.value_or(""));
}

std::string contents_of(Decryption& run, const Sent& sent) {
  static constexpr std::array<const char*, 4> kNames{"SSID", "pass phrase", "cipher",
                                                     "key management"};
  const Keys& keys = keys_of(run, sent.to);
  if (sent.cipher.empty() || sent.cipher.size() % kBlock != 0) {
    return "  " + std::to_string(sent.cipher.size()) + " bytes, which are no whole blocks\n";
  }
  for (const Key& key : keys) {
    const Bytes plain = decrypt(key.get(), sent.cipher);
    const auto values = elements_of(plain, sent.operation == 1002 ? 2 : kNames.size());
    if (sent.operation == 1002 && !values.empty()) {
      return "  element: " + hex(values[0]) + "\n  key:\n    " + shown(values[1]);
    }
    std::string told;
    for (std::size_t i = 0; i < values.size(); ++i) {
      told += std::string("  ") + kNames[i] + ": " + shown(values[i]) + "\n";
    }
    if (!told.empty()) {
      return told;
    }
  }
  return "  no key of " + sent.to + " opens it, of " + std::to_string(keys.size()) + "\n";
}

}  // namespace

std::string decrypt_run(const std::string& folder, const std::string& unit, std::string& told) {
  const auto text = read_file(folder + "/timeline.json");
  if (!text) {
    return folder + "/timeline.json: cannot be read: " + strerror(errno);
  }
  const Json timeline(cJSON_Parse(text->c_str()));
  if (!timeline) {
    return folder + "/timeline.json: not the whole record of a run";
  }
  Decryption run{folder, {}, {}};
  for (const Sent& sent : sealed_in(timeline.get())) {
    if (unit.empty() || sent.from == unit || sent.to == unit) {
      char head[64];
      snprintf(head, sizeof head, "%.3f s  operation %d, ", sent.time, sent.operation);
      told += head + sent.from + " to " + sent.to;
      const auto [first, fresh] = run.seen.try_emplace({sent.to, sent.cipher}, sent.time);
      snprintf(head, sizeof head, ", the same as at %.3f s\n", first->second);
      told += fresh ? "\n" + contents_of(run, sent) : head;
    }
  }
  return told.empty()
             ? folder + ": no operation 1002 or 1003" + (unit.empty() ? "" : " to or from " + unit)
             : "";
}

}  // namespace lab
