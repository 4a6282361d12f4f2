#pragma once
// The error numbers the converter raises, by name. The decoders, the encoders and the conversion
// job all return them, so they live below all three; their messages are in the table of
// converter/control/errormessages.cpp, which checks at compile time that every name here has a
// row there (or is one of the two silent numbers).

// Silent numbers: no message, nothing shown.
inline constexpr int kErrorNone = 0;
inline constexpr int kErrorCancelled = -2;  // the user cancelled a chooser or dialog
inline constexpr int kErrorMp3LibraryUnavailable =
    -2;  // missing or refusing; the loader told the user

// The MP3 library bridge.
inline constexpr int kErrorUnsupportedFormat = -3;  // the library rejected the configuration
inline constexpr int kErrorCannotOpenInput = -5;    // the library's check refused the input
inline constexpr int kErrorOutOfMemory = 501;       // no room for the PCM queue

// The Windows Media writer.
inline constexpr int kErrorStreamWriteFailed = 809;
inline constexpr int kErrorVbrStartFailed = 810;   // a VBR profile that cannot start in one pass
inline constexpr int kErrorFirstPassFailed = 813;  // the end of the first of two passes
inline constexpr int kErrorNeedsTwoPasses = 814;   // the profile demands two passes
inline constexpr int kErrorWmaVersionUnavailable = 3001;
inline constexpr int kErrorWmaOutputFailed = 3002;
inline constexpr int kErrorWmaHeaderFailed = 3003;
inline constexpr int kErrorPrxReadFailed = 3004;
inline constexpr int kErrorTwoPassStartFailed = 3005;      // video input only
inline constexpr int kErrorVideoFirstPassFailed = 3007;    // video input only
inline constexpr int kErrorVideoStreamWriteFailed = 3008;  // video input only

// The decoding graph.
inline constexpr int kErrorCannotRender = 5003;  // the file cannot be loaded into the graph
inline constexpr int kErrorGraphFailed = 5008;   // no graph could be made for the file

// The conversion job and the WAV and MP3 writers.
inline constexpr int kErrorWriteFailed = 901;          // audio did not reach the output
inline constexpr int kErrorCannotDecode = 915;         // the decoder could not open the input
inline constexpr int kErrorStreamReadFailed = 1107;    // the input failed before its end
inline constexpr int kErrorNoInput = 6001;             // the input path is empty
inline constexpr int kErrorCannotOpenOutput = 6001;    // the MP3 output file was not created
inline constexpr int kErrorCannotCreateOutput = 6006;  // the WAV output cannot be made or finished

// Every name above, for the check beside the message table.
inline constexpr int kNamedErrorNumbers[] = {
    kErrorNone,
    kErrorCancelled,
    kErrorMp3LibraryUnavailable,
    kErrorUnsupportedFormat,
    kErrorCannotOpenInput,
    kErrorOutOfMemory,
    kErrorStreamWriteFailed,
    kErrorVbrStartFailed,
    kErrorFirstPassFailed,
    kErrorNeedsTwoPasses,
    kErrorWmaVersionUnavailable,
    kErrorWmaOutputFailed,
    kErrorWmaHeaderFailed,
    kErrorPrxReadFailed,
    kErrorTwoPassStartFailed,
    kErrorVideoFirstPassFailed,
    kErrorVideoStreamWriteFailed,
    kErrorCannotRender,
    kErrorGraphFailed,
    kErrorWriteFailed,
    kErrorCannotDecode,
    kErrorStreamReadFailed,
    kErrorNoInput,
    kErrorCannotOpenOutput,
    kErrorCannotCreateOutput,
};
