// The server's HMAC for the message tag (exchange/message_tag.h): OpenSSL's, as Debian ships it.
#pragma once

#include <memory>

#include "exchange/message_tag.h"

// An HmacFunction over OpenSSL's HMAC(); the context is unused.
bool opensslHmac(void* context, uint8_t algorithm, const uint8_t* key, const uint8_t* bytes,
                 size_t length, uint8_t out[kHmacMaxSize]);

// OpenSSL's HMAC with one account's key already in place, so a message costs the hashing of
// its own bytes only, not the setting up of the key and the algorithm each time (a quarter of
// the one-shot HMAC's time here).
struct KeyedMac;
std::shared_ptr<KeyedMac> makeKeyedMac(uint8_t algorithm, const uint8_t key[kAccountKeySize]);
// An HmacFunction whose context is the KeyedMac made for that key and algorithm.
bool keyedHmac(void* keyedMac, uint8_t algorithm, const uint8_t* key, const uint8_t* bytes,
               size_t length, uint8_t out[kHmacMaxSize]);

// kAccountKeySize bytes from the system's random source; false when it gave none.
bool randomAccountKey(uint8_t key[kAccountKeySize]);
