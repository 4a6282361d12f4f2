#pragma once
// The converter's language choice: Japanese texts on a Japanese system, English ones elsewhere.

#include <string>
#include <string_view>

// Asked anew every time: true when the system's default language is Japanese.
bool IsJapanese();

// japanese when IsJapanese, otherwise english.
std::string LocalText(std::string_view japanese, std::string_view english);
