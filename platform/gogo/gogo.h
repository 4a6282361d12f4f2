#pragma once
// Entry points of libgogo.so, the MP3 encoder library the converter loads at run time as
// "gogo.dll". Plain C, so a program can resolve them by name and call them through pointers.
//
// The program feeds PCM through its input function and receives the MP3 stream through its output
// function; the library calls both from inside MPGE_processFrame and MPGE_closeCoder. One coder
// exists per process and the library is not thread-safe.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MPGE_RESULT;
// A configuration value: a number, or an address where the mode takes one.
typedef uintptr_t MPGE_PARAM;

// Fills length bytes of PCM into buffer; returns 1 when no data is pending any more, else 0.
typedef int32_t (*MPGE_INPUTFUNC)(void* buffer, uint32_t length);
// Writes length bytes and returns 0, or a non-zero failure. With a null buffer it moves the write
// position to the start of the output and returns the output's current length.
typedef int32_t (*MPGE_OUTPUTFUNC)(void* buffer, uint32_t length);

// The PCM source handed over with MPGE_CFG_INPUT / MPGE_INPUT_USERFUNC. The library copies it.
typedef struct MPGE_INPUTDESC {
  MPGE_INPUTFUNC inputFunc;
  uint32_t size;      // total bytes, 0xFFFFFFFF when unknown
  int32_t bits;       // 8 (unsigned) or 16 (signed, little-endian)
  int32_t frequency;  // samples per second
  int32_t channels;   // 1 or 2, interleaved
} MPGE_INPUTDESC;

// Configuration modes of MPGE_setConfigure (mode, value 1, value 2).
enum {
  MPGE_CFG_INPUT = 1,        // value 1 MPGE_INPUT_USERFUNC, value 2 the MPGE_INPUTDESC address
  MPGE_CFG_OUTPUT = 2,       // value 1 MPGE_OUTPUT_USERFUNC, value 2 the MPGE_OUTPUTFUNC
  MPGE_CFG_CHANNELMODE = 3,  // value 1 one of MPGE_MODE_*
  MPGE_CFG_BITRATE = 4,      // value 1 the constant bit rate in kbit/s
  MPGE_CFG_VBR = 18,         // value 1 the quality, 0 (best) to 9: variable bit rate on
  MPGE_CFG_RIFFWAVE = 26,    // value 1 non-zero: the stream goes into a RIFF WAVE container
  MPGE_CFG_VBRRANGE = 30,    // value 1 and value 2 the bit rate bounds in kbit/s, either order
  // value 1 the bytes of PCM still to come before the input ends. The frame that reaches the end
  // encodes only those, not the silence the input function completes it with, so the stream
  // decodes to the input's own length (the information frame carries the delay and padding).
  // Takes effect at once, also between frames.
  MPGE_CFG_INPUTLEFT = 32
};
enum { MPGE_INPUT_USERFUNC = 2, MPGE_OUTPUT_USERFUNC = 3 };
enum {
  MPGE_MODE_MONO = 0,
  MPGE_MODE_STEREO = 1,
  MPGE_MODE_JOINT = 2,
  MPGE_MODE_MIDSIDE = 3,
  MPGE_MODE_DUAL = 4
};

// Result codes.
enum {
  MPGE_OK = 0,
  MPGE_ENDOFSTREAM = 1,   // MPGE_processFrame: the input function said no data is pending
  MPGE_ERR_NOTREADY = 2,  // no usable configuration detected yet, or the coder was closed
  MPGE_ERR_ENCODE = 3,    // the encoder failed on a frame
  MPGE_ERR_NOMEMORY = 4,
  MPGE_ERR_BADMODE = 5,    // unknown configuration mode
  MPGE_ERR_BADVALUE = 6,   // a configuration value out of range
  MPGE_ERR_REFUSED = 7,    // the encoder refused the configuration
  MPGE_ERR_NOOUTPUT = 8,   // no output function configured
  MPGE_ERR_BADINPUT = 13,  // the input description is missing or unusable
  MPGE_ERR_OUTPUT = 24     // the output function reported a failure
};

// Version number of this library: major in the high byte, minor in the low byte.
enum { MPGE_VERSION = 0x0100 };

// Exported entry points. Each returns a result code, except MPGE_getVersion (the version) and
// MPGE_getUnitStates (a bit set of optimised code paths in use; always 0 here).
MPGE_RESULT MPGE_initializeWork(void);
MPGE_RESULT MPGE_setConfigure(MPGE_PARAM mode, MPGE_PARAM value1, MPGE_PARAM value2);
MPGE_RESULT MPGE_getConfigure(MPGE_PARAM mode, void* value);
MPGE_RESULT MPGE_detectConfigure(void);
MPGE_RESULT MPGE_processFrame(void);
MPGE_RESULT MPGE_closeCoder(void);
MPGE_RESULT MPGE_endCoder(void);
MPGE_RESULT MPGE_getVersion(void);
MPGE_RESULT MPGE_getUnitStates(void);

// Pointer types of the entry points, for programs that resolve them at run time.
typedef MPGE_RESULT (*MPGE_INITIALIZEWORK)(void);
typedef MPGE_RESULT (*MPGE_SETCONFIGURE)(MPGE_PARAM, MPGE_PARAM, MPGE_PARAM);
typedef MPGE_RESULT (*MPGE_GETCONFIGURE)(MPGE_PARAM, void*);
typedef MPGE_RESULT (*MPGE_DETECTCONFIGURE)(void);
typedef MPGE_RESULT (*MPGE_PROCESSFRAME)(void);
typedef MPGE_RESULT (*MPGE_CLOSECODER)(void);
typedef MPGE_RESULT (*MPGE_ENDCODER)(void);
typedef MPGE_RESULT (*MPGE_GETVERSION)(void);
typedef MPGE_RESULT (*MPGE_GETUNITSTATES)(void);

#ifdef __cplusplus
}
#endif
