// OpenSSL's one-shot HMAC() is enough here: a key and 136 bytes a call, nothing kept between.
#include "server/tag_hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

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
    return RAND_bytes(key, static_cast<int>(kAccountKeySize)) == 1;
}
