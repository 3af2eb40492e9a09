#pragma once
// Encoded test data for the stream filters, made with zlib and with plain
// reference encoders written from the formats, not from the decoders.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace pqtest {

inline std::string Zlib(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

inline std::string Hex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

// Groups of four bytes as five digits ("z" for four zero bytes); a last
// group of n bytes is padded with zeros and written as n + 1 digits.
inline std::string Ascii85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) v = v << 8 | (j < n ? static_cast<unsigned char>(data[i + j]) : 0u);
        if (n == 4 && v == 0) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int j = 4; j >= 0; --j) {
            digits[j] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(digits, n + 1);
    }
    return out + "~>";
}

// Words in a fixed pseudo-random order: compresses, but not to nothing.
inline std::string SampleText(size_t size) {
    static const char* words[] = {"font ", "stream ", "page ", "glyph ", "encoding ", "cmap ", "object ", "\n"};
    std::string out;
    uint32_t seed = 12345;
    while (out.size() < size) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % 8];
    }
    out.resize(size);
    return out;
}

// Bytes that zlib cannot shrink.
inline std::string NoiseBytes(size_t size) {
    std::string out(size, '\0');
    uint32_t seed = 987654321;
    for (auto& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

}  // namespace pqtest
