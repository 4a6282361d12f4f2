// libgogo.so: the MPGE_* entry points on LAME.

#include "platform/gogo/gogo.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// C linkage keeps the names unmangled, and default visibility exports them even if the library is
// built with hidden symbols.
#define MPGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// RIFF header, format chunk with the 30-byte Layer-3 record, fact chunk, data chunk header.
constexpr std::uint32_t kRiffHeaderSize = 12 + 8 + 30 + 8 + 4 + 8;
constexpr std::uint16_t kWaveFormatMpegLayer3 = 0x55;

bool IsMpegRate(int rate) {
  static constexpr std::array<int, 9> rates{8000,  11025, 12000, 16000, 22050,
                                            24000, 32000, 44100, 48000};
  return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

// Writes the low bytes of v, least significant first, and leaves p behind them: 0x55 in two bytes
// becomes 55 00.
void PutLE(std::uint8_t*& p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutTag(std::uint8_t*& p, const char* tag) {
  std::memcpy(p, tag, 4);
  p += 4;
}
// Saturates instead of wrapping, so a total past 32 bits is stored as 0xFFFFFFFF and not as a
// misleadingly small size.
std::uint32_t Clamp32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
}

struct LameClose {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// The settings gathered by MPGE_setConfigure and the coder they produce.
struct Coder {
  bool hasInput = false;
  MPGE_INPUTDESC input{};
  MPGE_OUTPUTFUNC output = nullptr;
  int channelMode = MPGE_MODE_JOINT;
  int bitrate = 128;
  bool vbr = false;
  int quality = 4;
  int vbrLow = 0;
  int vbrHigh = 0;
  bool riff = false;

  // Holds an initialised encoder whenever ready is true; CloseLame clears both together.
  std::unique_ptr<lame_global_flags, LameClose> lame;
  bool ready = false;  // a detected configuration: frames may be processed
  bool headerWritten = false;
  int frameSamples = 0;
  std::uint32_t frameBytes = 0;
  std::uint64_t samplesFed = 0;  // per channel
  std::uint64_t dataBytes = 0;   // MP3 bytes written after the container header
  std::int64_t bytesLeft = -1;   // PCM bytes until the input ends; -1 unknown
  std::vector<std::uint8_t> in;
  std::vector<short> pcm;
  std::vector<unsigned char> mp3;

  lame_t L() const { return lame.get(); }

  void CloseLame() {
    lame.reset();
    ready = false;
  }

  bool InputUsable() const {
    return hasInput && input.inputFunc != nullptr && (input.bits == 8 || input.bits == 16) &&
           (input.channels == 1 || input.channels == 2) && input.frequency >= 8000 &&
           input.frequency <= 192000;
  }

  // Asks the encoder and not the input, since a stereo source encoded in MONO mode comes out with
  // one channel.
  int OutputChannels() const { return lame_get_mode(L()) == MONO ? 1 : 2; }

  // Rebuilds the encoder from the current settings. The old one is closed first and ready is set
  // last, so after any failure ProcessFrame and Close answer MPGE_ERR_NOTREADY until a later
  // detection succeeds.
  MPGE_RESULT Detect() {
    CloseLame();
    if (!InputUsable()) return MPGE_ERR_BADINPUT;
    if (output == nullptr) return MPGE_ERR_NOOUTPUT;
    lame.reset(lame_init());
    if (lame == nullptr) return MPGE_ERR_NOMEMORY;

    lame_set_num_channels(L(), input.channels);
    lame_set_in_samplerate(L(), input.frequency);
    // Keep the source's rate where MPEG has it; otherwise the encoder picks the nearest.
    if (IsMpegRate(input.frequency)) lame_set_out_samplerate(L(), input.frequency);
    // A mono source has no second channel to place, whatever mode was asked for.
    MPEG_mode mode = MONO;
    if (input.channels == 2) {
      switch (channelMode) {
        case MPGE_MODE_MONO:
          mode = MONO;
          break;  // the encoder mixes both channels down
        case MPGE_MODE_STEREO:
          mode = STEREO;
          break;
        case MPGE_MODE_DUAL:
          mode = DUAL_CHANNEL;
          break;
        default:
          mode = JOINT_STEREO;
          break;
      }
    }
    lame_set_mode(L(), mode);
    // MPGE_MODE_MIDSIDE takes the default case above and differs from ordinary joint stereo only
    // by this switch, which makes LAME use mid/side in every frame.
    if (mode == JOINT_STEREO && channelMode == MPGE_MODE_MIDSIDE) lame_set_force_ms(L(), 1);
    if (vbr) {
      lame_set_VBR(L(), vbr_default);
      lame_set_VBR_q(L(), quality);
      // The two ends may come in either order: 320 and 128 give a minimum of 128 and a maximum of
      // 320. With both at zero, LAME keeps its own limits.
      if (vbrLow > 0 || vbrHigh > 0) {
        lame_set_VBR_min_bitrate_kbps(L(), std::min(vbrLow, vbrHigh));
        lame_set_VBR_max_bitrate_kbps(L(), std::max(vbrLow, vbrHigh));
      }
    } else {
      lame_set_VBR(L(), vbr_off);
      lame_set_brate(L(), bitrate);
    }
    // The information frame tells players the true length; a container says it in its header.
    lame_set_bWriteVbrTag(L(), riff ? 0 : 1);
    lame_set_write_id3tag_automatic(L(), 0);
    if (lame_init_params(L()) < 0) {
      CloseLame();
      return MPGE_ERR_REFUSED;
    }

    // The frame size is known only after lame_init_params has settled the MPEG version. With 1152
    // samples, 16-bit stereo input is asked for 1152 * 2 * 2 = 4608 bytes a time.
    frameSamples = lame_get_framesize(L());
    frameBytes = static_cast<std::uint32_t>(frameSamples * input.channels * (input.bits / 8));
    try {
      in.assign(frameBytes, 0);
      pcm.assign(static_cast<std::size_t>(frameSamples) * input.channels, 0);
      // The size the encoder asks for: 1.25 times the samples plus 7200 bytes.
      mp3.assign(static_cast<std::size_t>(frameSamples) * 5 / 4 + 7200, 0);
    } catch (const std::bad_alloc&) {
      CloseLame();
      return MPGE_ERR_NOMEMORY;
    }
    samplesFed = 0;
    dataBytes = 0;
    // Forgets any announced length, so MPGE_CFG_INPUTLEFT has to be set after detection to have an
    // effect.
    bytesLeft = -1;
    headerWritten = false;
    ready = true;
    return MPGE_OK;
  }

  // Samples per channel fed so far, counted at the encoded rate, which differs where the encoder
  // resamples.
  std::uint64_t EncodedSamples() const {
    const auto inRate = static_cast<std::uint64_t>(input.frequency);
    const auto outRate = static_cast<std::uint64_t>(lame_get_out_samplerate(L()));
    // Multiplying before dividing keeps the precision: 96000 samples fed at 96000 Hz and encoded
    // at 48000 Hz count as 48000.
    return inRate == outRate ? samplesFed : samplesFed * outRate / inRate;
  }

  // The container header for the bytes written so far; placeholders before the first frame.
  std::array<std::uint8_t, kRiffHeaderSize> RiffHeader() const {
    std::array<std::uint8_t, kRiffHeaderSize> h{};
    const std::uint32_t rate = static_cast<std::uint32_t>(lame_get_out_samplerate(L()));
    // The pad byte counts in the RIFF size but not in the data size: 1001 data bytes give 62 +
    // 1001 + 1 = 1064 for the former.
    const std::uint64_t pad = dataBytes & 1;
    const std::uint64_t frames = static_cast<std::uint64_t>(std::max(lame_get_frameNum(L()), 0));
    // Nominal values from the bitrate: 128 kbit/s is 128 * 125 = 16000 bytes a second, and at 1152
    // samples and 44100 Hz a block is 144 * 128 * 1000 / 44100 = 417 bytes, rounded down.
    std::uint32_t avgBytes = static_cast<std::uint32_t>(lame_get_brate(L())) * 125;
    std::uint32_t blockSize = static_cast<std::uint32_t>(frameSamples / 8 * lame_get_brate(L()) *
                                                         1000 / static_cast<int>(rate));
    const std::uint64_t samples = EncodedSamples();
    // A variable rate is described by what was really written: 32000 bytes for 88200 samples at
    // 44100 Hz average 16000 bytes a second. These figures are final only in the header that Close
    // builds.
    if (vbr && samples > 0 && frames > 0) {
      avgBytes = Clamp32(dataBytes * rate / samples);
      blockSize = Clamp32(dataBytes / frames);
    }
    std::uint8_t* p = h.data();
    PutTag(p, "RIFF");
    PutLE(p, Clamp32(kRiffHeaderSize - 8 + dataBytes + pad), 4);
    PutTag(p, "WAVE");
    PutTag(p, "fmt ");
    PutLE(p, 30, 4);
    PutLE(p, kWaveFormatMpegLayer3, 2);
    PutLE(p, static_cast<std::uint32_t>(OutputChannels()), 2);
    PutLE(p, rate, 4);
    PutLE(p, avgBytes, 4);
    PutLE(p, 1, 2);   // block alignment
    PutLE(p, 0, 2);   // bits per sample
    PutLE(p, 12, 2);  // extra bytes
    PutLE(p, 1, 2);   // id: MPEG
    PutLE(p, 0, 4);   // flags: padding as the standard does it
    PutLE(p, std::min<std::uint32_t>(blockSize, 0xFFFF), 2);
    PutLE(p, 1, 2);  // frames per block
    PutLE(p, static_cast<std::uint32_t>(lame_get_encoder_delay(L())), 2);
    PutTag(p, "fact");
    PutLE(p, 4, 4);
    PutLE(p, Clamp32(samples), 4);
    PutTag(p, "data");
    PutLE(p, Clamp32(dataBytes), 4);
    return h;
  }

  // The output function reports success with 0; any other value counts as a failed write.
  bool Out(const void* data, std::size_t n) {
    return output(const_cast<void*>(data), static_cast<std::uint32_t>(n)) == 0;
  }

  // Sends encoded bytes on, behind the container header when there is one.
  bool Emit(const unsigned char* data, int n) {
    // The header goes out even if the encoder has returned no bytes yet, as LAME holds back its
    // first samples. It is not counted in dataBytes, which covers the data chunk alone.
    if (riff && !headerWritten) {
      const auto h = RiffHeader();
      if (!Out(h.data(), h.size())) return false;
      headerWritten = true;
    }
    if (n <= 0) return true;
    if (!Out(data, static_cast<std::size_t>(n))) return false;
    dataBytes += static_cast<std::uint64_t>(n);
    return true;
  }

  // Pulls one block from the input function, encodes it and passes on whatever LAME returns, which
  // may be nothing. The caller repeats this until MPGE_ENDOFSTREAM and then needs Close to get the
  // samples still inside the encoder.
  MPGE_RESULT ProcessFrame() {
    if (!ready) return MPGE_ERR_NOTREADY;
    const std::int32_t more = input.inputFunc(in.data(), frameBytes);
    // Only the samples before the announced end are real; the rest is the input's padding.
    int samples = frameSamples;
    // With 5000 bytes left and blocks of 4608, 16-bit stereo gives 1152 samples, then 392 / 4 =
    // 98, then none. A negative count means the length is unknown and each block is taken whole.
    if (bytesLeft >= 0) {
      const auto real = std::min<std::int64_t>(bytesLeft, frameBytes);
      bytesLeft -= real;
      samples = static_cast<int>(real / (input.channels * (input.bits / 8)));
    }
    const std::size_t count = static_cast<std::size_t>(samples) * input.channels;
    if (input.bits == 16) {
      std::memcpy(pcm.data(), in.data(), count * 2);
    } else {
      // Eight-bit PCM is unsigned with its middle at 128: 0 becomes -32768, 128 becomes 0 and 255
      // becomes 32512.
      for (std::size_t i = 0; i < count; ++i)
        pcm[i] = static_cast<short>((static_cast<int>(in[i]) - 128) * 256);
    }
    const int size = static_cast<int>(mp3.size());
    // LAME is not called for an empty block. A mono source passes the same buffer for both channel
    // arguments.
    const int n = samples == 0 ? 0
                  : input.channels == 2
                      ? lame_encode_buffer_interleaved(L(), pcm.data(), samples, mp3.data(), size)
                      : lame_encode_buffer(L(), pcm.data(), pcm.data(), samples, mp3.data(), size);
    if (n < 0) return MPGE_ERR_ENCODE;
    samplesFed += static_cast<std::uint64_t>(samples);
    if (!Emit(mp3.data(), n)) return MPGE_ERR_OUTPUT;
    // The end is reported only after the block that came with it has been encoded and written.
    return more != 0 ? MPGE_ENDOFSTREAM : MPGE_OK;
  }

  // Flushes the encoder, then has the start of the output rewritten with figures known only now.
  // The encoder is released whatever the result, so another detection is needed before more
  // frames.
  MPGE_RESULT Close() {
    if (!ready) return MPGE_ERR_NOTREADY;
    MPGE_RESULT result = MPGE_OK;
    const int n = lame_encode_flush(L(), mp3.data(), static_cast<int>(mp3.size()));
    if (n < 0 || !Emit(mp3.data(), n)) result = n < 0 ? MPGE_ERR_ENCODE : MPGE_ERR_OUTPUT;
    if (result == MPGE_OK) {
      if (riff) {
        // Chunks are padded to even sizes; the data size does not count the pad.
        static constexpr std::uint8_t zero = 0;
        if ((dataBytes & 1) != 0 && !Out(&zero, 1)) result = MPGE_ERR_OUTPUT;
        if (result == MPGE_OK) {
          // Built after the flush, when the byte and frame totals are final. The call with null
          // and zero bytes precedes data meant for the start of the output, where this header
          // replaces the placeholder of equal size.
          const auto h = RiffHeader();
          output(nullptr, 0);
          if (!Out(h.data(), h.size())) result = MPGE_ERR_OUTPUT;
        }
      } else {
        std::vector<unsigned char> tag(mp3.size());
        // LAME can fill in this frame only after the flush. It returns 0 when there is no tag and
        // the needed size when the buffer is too small; in both cases the output is left as it is.
        const std::size_t t = lame_get_lametag_frame(L(), tag.data(), tag.size());
        if (t > 0 && t <= tag.size()) {
          output(nullptr, 0);
          if (!Out(tag.data(), t)) result = MPGE_ERR_OUTPUT;
        }
      }
    }
    CloseLame();
    return result;
  }
};

// The entry points carry no handle and work on this one coder without a lock, so calls from
// several threads must not overlap.
Coder g_coder;

}  // namespace

// Restores the default settings; replacing the coder also frees an encoder that is still open,
// without flushing it.
MPGE_EXPORT MPGE_RESULT MPGE_initializeWork(void) {
  g_coder = Coder{};
  return MPGE_OK;
}

MPGE_EXPORT MPGE_RESULT MPGE_setConfigure(MPGE_PARAM mode, MPGE_PARAM value1, MPGE_PARAM value2) {
  Coder& c = g_coder;
  // A new setting applies from the next MPGE_detectConfigure on.
  switch (mode) {
    case MPGE_CFG_INPUT:
      // Cleared first, so a rejected descriptor also withdraws the earlier one. The descriptor is
      // copied, so the caller's need not outlive the call.
      c.hasInput = false;
      if (value1 != MPGE_INPUT_USERFUNC || value2 == 0) return MPGE_ERR_BADVALUE;
      std::memcpy(&c.input, reinterpret_cast<const void*>(value2), sizeof c.input);
      c.hasInput = true;
      return MPGE_OK;
    case MPGE_CFG_OUTPUT:
      c.output = nullptr;
      if (value1 != MPGE_OUTPUT_USERFUNC || value2 == 0) return MPGE_ERR_BADVALUE;
      // Here value2 is the function's address itself, not a pointer to a descriptor.
      c.output = reinterpret_cast<MPGE_OUTPUTFUNC>(value2);
      return MPGE_OK;
    case MPGE_CFG_CHANNELMODE:
      if (value1 > MPGE_MODE_DUAL) return MPGE_ERR_BADVALUE;
      c.channelMode = static_cast<int>(value1);
      return MPGE_OK;
    case MPGE_CFG_BITRATE:
      if (value1 == 0 || value1 > 640) return MPGE_ERR_BADVALUE;
      c.bitrate = static_cast<int>(value1);
      return MPGE_OK;
    case MPGE_CFG_VBR:
      if (value1 > 9) return MPGE_ERR_BADVALUE;
      // Setting a bitrate later does not switch this off; a fresh coder from MPGE_initializeWork
      // or MPGE_endCoder does.
      c.vbr = true;
      c.quality = static_cast<int>(value1);
      return MPGE_OK;
    case MPGE_CFG_VBRRANGE:
      if (value1 > 640 || value2 > 640) return MPGE_ERR_BADVALUE;
      c.vbrLow = static_cast<int>(value1);
      c.vbrHigh = static_cast<int>(value2);
      return MPGE_OK;
    case MPGE_CFG_RIFFWAVE:
      c.riff = value1 != 0;
      return MPGE_OK;
    case MPGE_CFG_INPUTLEFT:
      // Counts PCM bytes, not samples, and is used from the next processed frame on.
      c.bytesLeft = static_cast<std::int64_t>(value1);
      return MPGE_OK;
    default:
      return MPGE_ERR_BADMODE;
  }
}

MPGE_EXPORT MPGE_RESULT MPGE_getConfigure(MPGE_PARAM mode, void* value) {
  if (value == nullptr) return MPGE_ERR_BADVALUE;
  const Coder& c = g_coder;
  MPGE_PARAM v = 0;
  switch (mode) {
    case MPGE_CFG_CHANNELMODE:
      v = static_cast<MPGE_PARAM>(c.channelMode);
      break;
    case MPGE_CFG_BITRATE:
      v = static_cast<MPGE_PARAM>(c.bitrate);
      break;
    case MPGE_CFG_VBR:
      // A result of 0 can mean either a constant bitrate or VBR at quality 0.
      v = c.vbr ? static_cast<MPGE_PARAM>(c.quality) : 0;
      break;
    case MPGE_CFG_RIFFWAVE:
      v = c.riff ? 1 : 0;
      break;
    default:
      return MPGE_ERR_BADMODE;
  }
  // The caller must provide room for a whole MPGE_PARAM, whichever setting is read; the copy does
  // not need it aligned.
  std::memcpy(value, &v, sizeof v);
  return MPGE_OK;
}

MPGE_EXPORT MPGE_RESULT MPGE_detectConfigure(void) {
  return g_coder.Detect();
}

MPGE_EXPORT MPGE_RESULT MPGE_processFrame(void) {
  return g_coder.ProcessFrame();
}

MPGE_EXPORT MPGE_RESULT MPGE_closeCoder(void) {
  return g_coder.Close();
}

// Drops the settings along with the encoder. MPGE_closeCoder has to come first, or the buffered
// end of the stream and the final header or tag are lost.
MPGE_EXPORT MPGE_RESULT MPGE_endCoder(void) {
  g_coder = Coder{};
  return MPGE_OK;
}

MPGE_EXPORT MPGE_RESULT MPGE_getVersion(void) {
  return MPGE_VERSION;
}

MPGE_EXPORT MPGE_RESULT MPGE_getUnitStates(void) {
  return 0;
}
