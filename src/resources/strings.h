#pragma once
// The program's string table: every user-facing text that is addressed by its resource number.
#include <span>

namespace resources {

struct StringEntry {
    int id;
    const char* text;
};

// The text of string resource `id`; "" when the table holds no such string.
const char* loadString(int id);

// True when the table holds string `id` (an empty text is never stored).
bool hasString(int id);

// Every entry, in ascending id order.
std::span<const StringEntry> allStrings();

} // namespace resources
