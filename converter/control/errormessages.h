#pragma once
// The converter's error numbers and their messages in both languages.

#include <string>

// The names of the numbers, for the decoders and encoders as well as the job.
#include "foundation/errornumbers.h"

// The message of an error number in the user interface language: empty for 0 and -2, "Other
// Errors" for a number without a message of its own.
std::string GetErrorMessage(int errorNumber);

// The message box caption of an error number: "Error No.0915", "Error No.-003".
std::string GetErrorCaption(int errorNumber);
