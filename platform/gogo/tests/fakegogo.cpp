// A recording stand-in for libgogo.so. Each call appends one line to the file named by
// WAVRO_FAKEGOGO_LOG; the PCM pulled through the input function goes out unchanged through the
// output function, so a test can compare the output file with what it fed. Results come from
// the environment: WAVRO_FAKEGOGO_INIT (MPGE_initializeWork), WAVRO_FAKEGOGO_DETECT
// (MPGE_detectConfigure), WAVRO_FAKEGOGO_FRAMEFAIL (every MPGE_processFrame, without pulling),
// WAVRO_FAKEGOGO_END (MPGE_endCoder); WAVRO_FAKEGOGO_FRAME sets the bytes pulled a frame.

#include "platform/gogo/gogo.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

MPGE_INPUTFUNC g_input = nullptr;
MPGE_OUTPUTFUNC g_output = nullptr;

void Log(const char* format, ...) {
  const char* path = std::getenv("WAVRO_FAKEGOGO_LOG");
  if (path == nullptr) return;
  std::FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

}  // namespace

FAKE_EXPORT MPGE_RESULT MPGE_initializeWork(void) {
  Log("initializeWork");
  g_input = nullptr;
  g_output = nullptr;
  return EnvInt("WAVRO_FAKEGOGO_INIT", 0);
}

FAKE_EXPORT MPGE_RESULT MPGE_setConfigure(MPGE_PARAM mode, MPGE_PARAM value1, MPGE_PARAM value2) {
  if (mode == MPGE_CFG_INPUT && value2 != 0) {
    const auto* d = reinterpret_cast<const MPGE_INPUTDESC*>(value2);
    g_input = d->inputFunc;
    Log("setConfigure %lu %lu input size=%u bits=%d rate=%d channels=%d func=%s",
        static_cast<unsigned long>(mode), static_cast<unsigned long>(value1), d->size, d->bits,
        d->frequency, d->channels, d->inputFunc != nullptr ? "set" : "null");
  } else if (mode == MPGE_CFG_OUTPUT) {
    g_output = reinterpret_cast<MPGE_OUTPUTFUNC>(value2);
    Log("setConfigure %lu %lu output func=%s", static_cast<unsigned long>(mode),
        static_cast<unsigned long>(value1), g_output != nullptr ? "set" : "null");
  } else {
    Log("setConfigure %lu %lu %lu", static_cast<unsigned long>(mode),
        static_cast<unsigned long>(value1), static_cast<unsigned long>(value2));
  }
  return MPGE_OK;
}

FAKE_EXPORT MPGE_RESULT MPGE_getConfigure(MPGE_PARAM, void*) {
  Log("getConfigure");
  return MPGE_OK;
}

FAKE_EXPORT MPGE_RESULT MPGE_detectConfigure(void) {
  Log("detectConfigure");
  return EnvInt("WAVRO_FAKEGOGO_DETECT", 0);
}

FAKE_EXPORT MPGE_RESULT MPGE_processFrame(void) {
  const int fail = EnvInt("WAVRO_FAKEGOGO_FRAMEFAIL", 0);
  if (fail != 0) {
    Log("processFrame fail=%d", fail);
    return fail;
  }
  if (g_input == nullptr || g_output == nullptr) {
    Log("processFrame unconfigured");
    return MPGE_ERR_NOTREADY;
  }
  std::vector<unsigned char> frame(static_cast<std::size_t>(EnvInt("WAVRO_FAKEGOGO_FRAME", 4608)),
                                   0xEE);
  const int more = g_input(frame.data(), static_cast<std::uint32_t>(frame.size()));
  const int written = g_output(frame.data(), static_cast<std::uint32_t>(frame.size()));
  Log("processFrame %zu input=%d output=%d", frame.size(), more, written);
  if (written != 0) return MPGE_ERR_OUTPUT;
  return more != 0 ? MPGE_ENDOFSTREAM : MPGE_OK;
}

#ifndef FAKEGOGO_NO_CLOSECODER
FAKE_EXPORT MPGE_RESULT MPGE_closeCoder(void) {
  if (g_output == nullptr) {
    Log("closeCoder unconfigured");
    return MPGE_ERR_NOTREADY;
  }
  // Seek to the start and mark it, as the real library rewrites its header there.
  const int length = g_output(nullptr, 0);
  char mark[] = "HEAD";
  const int written = g_output(mark, 4);
  Log("closeCoder length=%d output=%d", length, written);
  return MPGE_OK;
}
#endif

FAKE_EXPORT MPGE_RESULT MPGE_endCoder(void) {
  Log("endCoder");
  return EnvInt("WAVRO_FAKEGOGO_END", 0);
}

#ifndef FAKEGOGO_NO_GETVERSION
FAKE_EXPORT MPGE_RESULT MPGE_getVersion(void) {
  Log("getVersion");
  return MPGE_VERSION;
}
#endif

FAKE_EXPORT MPGE_RESULT MPGE_getUnitStates(void) {
  Log("getUnitStates");
  return 0;
}
