#pragma once
// Multibyte text helpers. Narrow text is UTF-8, the system code page of this platform.

#include <string>
#include <string_view>

// UTF-16 form of a UTF-8 text. An invalid or cut-off sequence becomes U+FFFD, as the platform's
// conversion does when it is not asked to fail on bad input. With keepBytes (for paths) each of
// its bytes becomes U+DC80..U+DCFF instead, which the platform layer turns back into the byte,
// so a file whose name is not UTF-8 still opens.
std::u16string Utf8ToUtf16(std::string_view text, bool keepBytes = false);

// UTF-8 form of a zero-terminated UTF-16 text (null gives an empty text). U+DC80..U+DCFF, which
// Utf8ToUtf16 makes of a path's bytes that are not UTF-8, become those bytes again, so such a file
// opens by its own name; other unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);
// Appends the UTF-8 bytes of one code point (at most U+10FFFF, not a surrogate).
void AppendUtf8(std::string& out, char32_t c);

// ASCII letters in lower case, every other byte as it is: the form under which names that ignore
// case are compared and indexed.
std::string AsciiLowerCase(std::string_view text);
// True when a and b differ at most in the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Multibyte comparison without case: ASCII letters compare without case, every other character
// (a multibyte one included) compares whole by its code. Returns < 0, 0 or > 0.
int MbsICmp(std::string_view a, std::string_view b);

// The length of the longest prefix of text that has at most maxBytes bytes and ends on a
// character's boundary, so that a name or a text cut there never ends in half a character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);
