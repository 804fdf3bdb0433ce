// The server's HMAC for the message tag (exchange/message_tag.h): OpenSSL's, as Debian ships it.
#pragma once

#include "exchange/message_tag.h"

// An HmacFunction over OpenSSL's HMAC(); the context is unused.
bool opensslHmac(void* context, uint8_t algorithm, const uint8_t* key, const uint8_t* bytes,
                 size_t length, uint8_t out[kHmacMaxSize]);

// kAccountKeySize bytes from the system's random source; false when it gave none.
bool randomAccountKey(uint8_t key[kAccountKeySize]);
