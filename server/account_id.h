// Account ids as people type and read them. On the wire an id is 1 to 15 bytes of 8-bit text
// (the device keeps the low byte of each UTF-16 unit), so the byte 0xFC is the 'ü' a user typed.
// The store, the command line and the exports hold the same id as UTF-8: each byte is taken as
// the Latin-1 character of that value. The conversion is one-to-one, so an id typed as UTF-8
// names exactly the account whose datagrams carry its Latin-1 bytes.
#pragma once

#include <string>

// The UTF-8 text of an id's bytes.
std::string idText(const std::string& idBytes);

// The id bytes of UTF-8 text; false, with *error saying why, when the text is not well-formed
// UTF-8, holds a character beyond U+00FF or U+0000, or makes no id of 1 to 15 bytes.
bool idFromText(const std::string& text, std::string* idBytes, std::string* error);
