#pragma once
// The digests the stand-in store needs: MD5 of parts (streamed) and HMAC-SHA1 of upload tokens.

#include <memory>
#include <string>
#include <string_view>

namespace devserver {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(const void* data, size_t size);
    // Lower-case hex of the digest; the object is spent afterwards.
    std::string hexDigest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Raw HMAC-SHA1 of `message` under `key`.
std::string hmacSha1(std::string_view key, std::string_view message);
// `bytes` random bytes from the system's generator, as lower-case hex.
std::string randomHex(size_t bytes);

}  // namespace devserver
