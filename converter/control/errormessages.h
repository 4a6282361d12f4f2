#pragma once
// The converter's error numbers and their messages in both languages.

#include <string>

// Error numbers the conversion job raises itself.
inline constexpr int kErrorCancelled = -2;  // silent: the user cancelled
inline constexpr int kErrorWriteFailed = 901;
inline constexpr int kErrorCannotDecode = 915;
inline constexpr int kErrorStreamReadFailed = 1107;
inline constexpr int kErrorNoInput = 6001;
inline constexpr int kErrorCannotCreateOutput = 6006;

// The message of an error number in the user interface language: empty for 0 and -2, "Other
// Errors" for a number without a message of its own.
std::string GetErrorMessage(int errorNumber);

// The message box caption of an error number: "Error No.0915", "Error No.-003".
std::string GetErrorCaption(int errorNumber);
