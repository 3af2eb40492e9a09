#pragma once
// What the parser needs of decryption: strings are decrypted as they are
// read, with the key of the object they belong to. The object layer's
// security handler answers it; the syntax layer knows no handler.

#include <cstdint>
#include <string>

namespace pq {

class TDecryptor {
public:
    // Decrypt in place with the key of object n, generation g. False when
    // the data cannot be decrypted (AES data shorter than one block, not
    // whole blocks, bad padding); data is then left undefined.
    virtual bool DecryptStream(int32_t n, int32_t g, std::string& data) const = 0;
    virtual bool DecryptString(int32_t n, int32_t g, std::string& data) const = 0;

protected:
    ~TDecryptor() = default;
};

// What decrypts the data of one object: the handler and the object's
// number and generation.
struct TObjectKey {
    const TDecryptor* Security = nullptr;
    int32_t Number = 0;
    int32_t Generation = 0;
};

}  // namespace pq
