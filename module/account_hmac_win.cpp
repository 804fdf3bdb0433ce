// The message tag's HMAC with the device's own CryptoAPI: no hash of ours. The key goes in as a
// PLAINTEXTKEYBLOB with CRYPT_IPSEC_HMAC_KEY (the one way CryptoAPI takes raw HMAC key bytes;
// the blob says CALG_RC2, which with that flag only names a plain-bytes key of any length), the
// hash is CALG_HMAC with HMAC_INFO naming the inner hash. SHA-256 needs the AES provider
// (PROV_RSA_AES); a device without it has SHA-1 under PROV_RSA_FULL.
#include <windows.h>
#include <wincrypt.h>

#include <cstring>

#include "exchange/message_tag.h"
#include "module/platform.h"

namespace {

// Releases what it holds when it goes out of scope.
struct CryptHolder {
    HCRYPTPROV provider = 0;
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    ~CryptHolder() {
        if (hash)
            CryptDestroyHash(hash);
        if (key)
            CryptDestroyKey(key);
        if (provider)
            CryptReleaseContext(provider, 0);
    }
};

bool acquire(uint8_t algorithm, HCRYPTPROV* provider) {
    DWORD type = algorithm == kHmacSha256 ? PROV_RSA_AES : PROV_RSA_FULL;
    return CryptAcquireContextW(provider, nullptr, nullptr, type,
                                CRYPT_VERIFYCONTEXT | CRYPT_SILENT) != FALSE;
}

struct KeyBlob {
    BLOBHEADER header;
    DWORD size;
    BYTE bytes[kAccountKeySize];
};

} // namespace

uint8_t platformTagAlgorithm() {
    HCRYPTPROV provider = 0;
    if (acquire(kHmacSha256, &provider)) {
        CryptReleaseContext(provider, 0);
        return kHmacSha256;
    }
    if (acquire(kHmacSha1, &provider)) {
        CryptReleaseContext(provider, 0);
        return kHmacSha1;
    }
    return 0;
}

bool platformHmac(void*, uint8_t algorithm, const uint8_t* key, const uint8_t* bytes,
                  size_t length, uint8_t out[kHmacMaxSize]) {
    CryptHolder c;
    if (!acquire(algorithm, &c.provider))
        return false;
    KeyBlob blob{};
    blob.header.bType = PLAINTEXTKEYBLOB;
    blob.header.bVersion = CUR_BLOB_VERSION;
    blob.header.aiKeyAlg = CALG_RC2;
    blob.size = kAccountKeySize;
    std::memcpy(blob.bytes, key, kAccountKeySize);
    bool imported = CryptImportKey(c.provider, reinterpret_cast<const BYTE*>(&blob), sizeof blob,
                                   0, CRYPT_IPSEC_HMAC_KEY, &c.key) != FALSE;
    SecureZeroMemory(&blob, sizeof blob);
    if (!imported || !CryptCreateHash(c.provider, CALG_HMAC, c.key, 0, &c.hash))
        return false;
    HMAC_INFO info{};
    info.HashAlgid = algorithm == kHmacSha256 ? CALG_SHA_256 : CALG_SHA1;
    DWORD size = algorithm == kHmacSha256 ? 32 : 20;
    DWORD got = size;
    return CryptSetHashParam(c.hash, HP_HMAC_INFO, reinterpret_cast<const BYTE*>(&info), 0) &&
           CryptHashData(c.hash, bytes, static_cast<DWORD>(length), 0) &&
           CryptGetHashParam(c.hash, HP_HASHVAL, out, &got, 0) && got == size;
}
