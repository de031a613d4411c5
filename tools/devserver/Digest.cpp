#include "Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace devserver {
namespace {
// Two lower-case digits per byte, high nibble first, so 0xA7 gives "a7" and the output is twice
// the input's length.
std::string hex(const unsigned char* bytes, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
}  // namespace

struct Md5::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
};

Md5::Md5() : impl_(std::make_unique<Impl>()) { EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr); }
Md5::~Md5() { EVP_MD_CTX_free(impl_->ctx); }
void Md5::update(const void* data, size_t size) { EVP_DigestUpdate(impl_->ctx, data, size); }
std::string Md5::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest, &size);
    return hex(digest, size);
}

std::string hmacSha1(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &size);
    // Returned raw (20 bytes for SHA-1), unlike the hex results of the other functions here.
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(raw.size()));
    // Twice `bytes` characters: randomHex(16) yields 32.
    return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

}  // namespace devserver
