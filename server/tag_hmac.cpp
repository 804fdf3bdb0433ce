// OpenSSL's one-shot HMAC() is enough here: a key and 136 bytes a call, nothing kept between.
#include "server/tag_hmac.h"

#include <cstring>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>

// An EVP_MAC context initialised with one key and digest, freed along with the struct. The
// algorithm is kept so that keyedHmac refuses a call for a different one.
struct KeyedMac {
    EVP_MAC_CTX* context;
    uint8_t algorithm;
    ~KeyedMac() { EVP_MAC_CTX_free(context); }
};

std::shared_ptr<KeyedMac> makeKeyedMac(uint8_t algorithm, const uint8_t key[kAccountKeySize]) {
    // The HMAC method is fetched once, on the first call. If that fetch fails, it stays null and
    // every later call returns nullptr.
    static EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac == nullptr || (algorithm != kHmacSha256 && algorithm != kHmacSha1))
        return nullptr;
    // OSSL_PARAM_construct_utf8_string takes a writable char*, so the name is copied into a
    // buffer. "SHA1" with its terminator is 5 bytes and fits. A size of 0 makes OpenSSL take the
    // string's length.
    char digest[8] = "SHA256";
    if (algorithm == kHmacSha1)
        std::memcpy(digest, "SHA1", 5);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    // On a failed init the returned nullptr drops the last reference, and the destructor frees
    // whatever context was made.
    auto mac = std::make_shared<KeyedMac>();
    mac->algorithm = algorithm;
    mac->context = EVP_MAC_CTX_new(hmac);
    if (mac->context == nullptr || !EVP_MAC_init(mac->context, key, kAccountKeySize, params))
        return nullptr;
    return mac;
}

// The key argument is not read; the key set in makeKeyedMac is used. SHA-256 writes 32 bytes to
// out and SHA-1 writes 20; the written count is not returned.
bool keyedHmac(void* keyedMac, uint8_t algorithm, const uint8_t*, const uint8_t* bytes,
               size_t length, uint8_t out[kHmacMaxSize]) {
    auto* mac = static_cast<KeyedMac*>(keyedMac);
    size_t written = 0;
    // A null key starts a new message under the key already in place.
    return mac != nullptr && mac->algorithm == algorithm &&
           EVP_MAC_init(mac->context, nullptr, 0, nullptr) &&
           EVP_MAC_update(mac->context, bytes, length) &&
           EVP_MAC_final(mac->context, out, &written, kHmacMaxSize);
}

// Sets up the key and digest on every call. An algorithm other than the two known ones returns
// false.
bool opensslHmac(void*, uint8_t algorithm, const uint8_t* key, const uint8_t* bytes,
                 size_t length, uint8_t out[kHmacMaxSize]) {
    const EVP_MD* md = algorithm == kHmacSha256 ? EVP_sha256()
                       : algorithm == kHmacSha1 ? EVP_sha1()
                                                : nullptr;
    unsigned int written = 0;
    return md != nullptr &&
           HMAC(md, key, static_cast<int>(kAccountKeySize), bytes, length, out, &written) !=
               nullptr;
}

bool randomAccountKey(uint8_t key[kAccountKeySize]) {
    // RAND_bytes returns 1 only on success.
    return RAND_bytes(key, static_cast<int>(kAccountKeySize)) == 1;
}
