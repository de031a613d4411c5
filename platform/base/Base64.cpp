/*
 * Encodes bytes as Base64 text in either alphabet and decodes that text back, refusing any text an
 * encoder would not produce. encode packs every three bytes into 24 bits and writes four 6-bit
 * letters, then handles a one- or two-byte tail. decode builds a reverse table from the chosen
 * alphabet, strips up to two "=", and feeds 6-bit values through a bit accumulator, writing a byte
 * whenever eight bits are ready. The public functions only choose the alphabet and, when encoding,
 * whether padding is written.
 */
#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace base {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(const std::string& data, const char* alphabet, bool padding) {
    std::string out;
    // Four letters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&](size_t k) { return uint32_t(uint8_t(data[k])); };
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(v >> shift) & 63];
    }
    size_t rest = data.size() - i;
    if (rest == 0) return out;
    // Tail: one byte gives two letters, two bytes give three. For "M" (0x4D), v = 0x4D0000, and
    // the letters come from bits 23-18 and 17-12.
    uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    // 3 - rest pads one leftover byte with two "=" and two leftover bytes with one.
    if (padding) out.append(3 - rest, '=');
    return out;
}

// Each alphabet decodes only its own two extra characters, so a text mixing them is refused.
std::optional<std::string> decode(const std::string& text, const char* alphabet) {
    std::array<int8_t, 256> value;
    value.fill(-1);
    // Every byte outside the alphabet keeps -1, which the loop refuses, so an "=" inside the text
    // fails.
    for (int k = 0; k < 64; ++k) value[uint8_t(alphabet[k])] = int8_t(k);

    size_t length = text.size();
    size_t pad = 0;
    while (pad < 2 && length > 0 && text[length - 1] == '=') --length, ++pad;
    // Padding, when present, must complete the last group of four.
    if (pad && text.size() % 4 != 0) return std::nullopt;
    // Once padding is stripped, one leftover letter holds only 6 bits and cannot make a byte. Two
    // or three leftover letters give one or two bytes.
    if (length % 4 == 1) return std::nullopt;

    std::string out;
    out.reserve(length / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t k = 0; k < length; ++k) {
        int8_t v = value[uint8_t(text[k])];
        if (v < 0) return std::nullopt;
        // acc is shifted without ever being cleared. Only its lowest bits are read, so older bits
        // that move past bit 31 are simply dropped.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // Bits left over past the last whole byte must be zero, as every encoder writes them.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string base64Encode(const std::string& data) {
    return encode(data, kStandard, true);
}

std::string base64URLEncode(const std::string& data, bool padding) {
    return encode(data, kURLSafe, padding);
}

std::optional<std::string> base64Decode(const std::string& text) {
    return decode(text, kStandard);
}

std::optional<std::string> base64URLDecode(const std::string& text) {
    return decode(text, kURLSafe);
}

}  // namespace base
