// Metrics, suggestion and conversion streams of the codec manager.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/acm/acm.h"
#include "platform/acm/acmcodec.h"

using wavro::acm::Conversion;
using wavro::acm::FormatRecord;

// The object behind a stream handle: acmStreamOpen allocates it and acmStreamClose deletes it. It
// owns its conversion, and it keeps surplus output between acmStreamConvert calls.
struct HACMSTREAM__ {
  std::unique_ptr<Conversion> conversion;
  // Output the last conversion could not place; handed out first next time.
  std::vector<BYTE> pending;
  // Read position in pending. Both are reset once the last byte is handed out, so a nonzero value
  // means that some bytes still wait.
  size_t pendingAt = 0;
};

namespace {

// Handles are checked against the open streams, so a stale or foreign one is refused.
std::mutex& StreamsLock() {
  static std::mutex m;
  return m;
}
std::set<HACMSTREAM>& Streams() {
  static std::set<HACMSTREAM> s;
  return s;
}

// Only the pointer value is looked up, so an unknown handle is never dereferenced. The lock covers
// the lookup, not the later use of the stream.
HACMSTREAM__* Find(HACMSTREAM has) {
  std::lock_guard lock(StreamsLock());
  return Streams().count(has) ? has : nullptr;
}

// Indexes into dwReservedDriver, where acmStreamPrepareHeader notes the buffer lengths that
// acmStreamConvert later takes as upper limits.
constexpr int kPreparedSrc = 0;
constexpr int kPreparedDst = 1;

// Channels, bits and rate must be set before the call, and the block alignment comes first because
// the byte rate uses it: 44100 Hz, 16 bits, stereo gives 4 and then 176400.
void SetPcmFields(WAVEFORMATEX& w) {
  w.nBlockAlign = static_cast<WORD>(w.nChannels * w.wBitsPerSample / 8);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  w.cbSize = 0;
}

// The offered record of tag that a PCM source of this shape converts to; MPEG Layer-3 answers
// its commonest bit rate for the shape.
std::optional<FormatRecord> SuggestCoded(WORD tag, DWORD rate, WORD channels) {
  std::optional<FormatRecord> best;
  for (const auto& f : wavro::acm::FormatsOfTag(tag)) {
    const WAVEFORMATEX& w = f.wfx();
    if (w.nSamplesPerSec != rate || w.nChannels != channels) continue;
    if (tag != WAVE_FORMAT_MPEGLAYER3) return f;
    // Kilobits per second times 125 gives bytes per second: 16000 for stereo, 8000 for mono.
    const DWORD want = (channels == 2 ? 128 : 64) * 125;
    // The first match is taken at any bit rate; a later one replaces it only if it is faster and
    // still within want. Stereo rates of 7000, 16000 and 24000 in that order end at 16000.
    if (!best || (w.nAvgBytesPerSec <= want && w.nAvgBytesPerSec > best->wfx().nAvgBytesPerSec))
      best = f;
  }
  return best;
}

}  // namespace

MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, void* pMetric) {
  if (hao != nullptr) return MMSYSERR_INVALHANDLE;
  if (!pMetric) return MMSYSERR_INVALPARAM;
  DWORD value;
  switch (uMetric) {
    case ACM_METRIC_MAX_SIZE_FORMAT:
      value = wavro::acm::MaxFormatSize();
      break;
    case ACM_METRIC_COUNT_CODECS:
      // PCM in either form is no codec.
      value = static_cast<DWORD>(std::count_if(
          wavro::acm::FormatTags().begin(), wavro::acm::FormatTags().end(), [](const auto& t) {
            return t.tag != WAVE_FORMAT_PCM && t.tag != WAVE_FORMAT_EXTENSIBLE;
          }));
      break;
    default:
      return MMSYSERR_NOTSUPPORTED;
  }
  // The answer is a DWORD, so pMetric must have room for four bytes; on the error paths it stays
  // untouched.
  std::memcpy(pMetric, &value, sizeof value);
  return MMSYSERR_NOERROR;
}

// Starts from the source's shape and replaces the fields that fdwSuggest flags with those in
// pwfxDst, so the caller must fill these in beforehand. The result overwrites pwfxDst only on
// success.
MMRESULT acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                          DWORD cbwfxDst, DWORD fdwSuggest) {
  if (had != nullptr) return MMSYSERR_INVALHANDLE;
  // 16 bytes reach to the end of wBitsPerSample, the last field the flags can ask to read.
  if (!pwfxSrc || !pwfxDst || cbwfxDst < 16) return MMSYSERR_INVALPARAM;
  if (fdwSuggest & ~ACM_FORMATSUGGESTF_TYPEMASK) return MMSYSERR_INVALFLAG;
  const FormatRecord srcRecord(*pwfxSrc);
  const WAVEFORMATEX& src = srcRecord.wfx();
  const bool srcPcm = src.wFormatTag == WAVE_FORMAT_PCM;
  if (srcPcm ? !wavro::acm::IsUsablePcm(src) : !wavro::acm::IsDecodable(src))
    return ACMERR_NOTPOSSIBLE;

  // Without the tag flag the target is PCM, also for a PCM source, which then gets its own shape
  // back.
  const WORD tag =
      (fdwSuggest & ACM_FORMATSUGGESTF_WFORMATTAG) ? pwfxDst->wFormatTag : WAVE_FORMAT_PCM;
  const WORD channels =
      (fdwSuggest & ACM_FORMATSUGGESTF_NCHANNELS) ? pwfxDst->nChannels : src.nChannels;
  const DWORD rate = (fdwSuggest & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) ? pwfxDst->nSamplesPerSec
                                                                      : src.nSamplesPerSec;
  const bool fixedBits = (fdwSuggest & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != 0;

  if (tag == WAVE_FORMAT_PCM) {
    // A decoder gives 16-bit PCM of its own shape; PCM converts to any PCM shape.
    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = channels;
    out.nSamplesPerSec = rate;
    out.wBitsPerSample = fixedBits ? pwfxDst->wBitsPerSample
                         : srcPcm  ? src.wBitsPerSample
                                   : WORD{16};
    SetPcmFields(out);
    if (!wavro::acm::IsUsablePcm(out)) return ACMERR_NOTPOSSIBLE;
    if (!srcPcm &&
        (out.wBitsPerSample != 16 || channels != src.nChannels || rate != src.nSamplesPerSec))
      return ACMERR_NOTPOSSIBLE;
    // A destination shorter than 18 bytes gets the record without cbSize.
    std::memcpy(pwfxDst, &out, cbwfxDst >= sizeof out ? sizeof out : 16);
    return MMSYSERR_NOERROR;
  }
  // An encoder works from 16-bit PCM of the format's own shape.
  if (!srcPcm || (fixedBits && pwfxDst->wBitsPerSample != 0 &&
                  !wavro::acm::FindFormat(tag, rate, pwfxDst->wBitsPerSample, channels)))
    return ACMERR_NOTPOSSIBLE;
  std::optional<FormatRecord> f = SuggestCoded(tag, rate, channels);
  // If the caller left the channel count open, a stereo source may fall back to the mono record of
  // a tag that offers no stereo at this rate.
  if (!f && !(fdwSuggest & ACM_FORMATSUGGESTF_NCHANNELS)) f = SuggestCoded(tag, rate, 1);
  if (!f) return ACMERR_NOTPOSSIBLE;
  // The record is written whole or not at all: a 50-byte ADPCM record does not go into an 18-byte
  // buffer.
  if (f->size() > cbwfxDst) return ACMERR_NOTPOSSIBLE;
  std::memcpy(pwfxDst, f->data(), f->size());
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                       LPWAVEFORMATEX pwfxDst, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                       DWORD_PTR dwInstance, DWORD fdwOpen) {
  (void)dwInstance;
  // Cleared before any check, so a failed open or a query leaves a null handle.
  if (phas) *phas = nullptr;
  if (had != nullptr) return MMSYSERR_INVALHANDLE;
  if (fdwOpen & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME))
    return MMSYSERR_INVALFLAG;
  // Conversion finishes inside acmStreamConvert, so there is no asynchronous mode and nothing to
  // call back.
  if ((fdwOpen & ACM_STREAMOPENF_ASYNC) || pwfltr || dwCallback) return MMSYSERR_NOTSUPPORTED;
  if (!pwfxSrc || !pwfxDst) return MMSYSERR_INVALPARAM;
  const bool query = (fdwOpen & ACM_STREAMOPENF_QUERY) != 0;
  if (!query && !phas) return MMSYSERR_INVALPARAM;

  // A query builds the conversion too and then drops it, so it gives the same answer as a real
  // open.
  auto conversion = wavro::acm::CreateConversion(FormatRecord(*pwfxSrc), FormatRecord(*pwfxDst));
  if (!conversion) return ACMERR_NOTPOSSIBLE;
  if (query) return MMSYSERR_NOERROR;
  auto* stream = new HACMSTREAM__{std::move(conversion), {}, 0};
  {
    std::lock_guard lock(StreamsLock());
    Streams().insert(stream);
  }
  *phas = stream;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose) {
  if (fdwClose != 0) return MMSYSERR_INVALFLAG;
  {
    std::lock_guard lock(StreamsLock());
    // The erase decides who deletes: a second close of the same handle finds nothing and stops
    // here. Output still pending is lost with the stream.
    if (!Streams().erase(has)) return MMSYSERR_INVALHANDLE;
  }
  delete has;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize) {
  HACMSTREAM__* s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!pdwOutputBytes) return MMSYSERR_INVALPARAM;
  const DWORD query = fdwSize & ACM_STREAMSIZEF_QUERYMASK;
  if ((fdwSize & ~ACM_STREAMSIZEF_QUERYMASK) || query > ACM_STREAMSIZEF_DESTINATION)
    return MMSYSERR_INVALFLAG;
  *pdwOutputBytes = 0;
  // Zero input is a success with zero bytes; it has to return before the check below, which
  // refuses a zero result.
  if (cbInput == 0) return MMSYSERR_NOERROR;
  const DWORD out = query == ACM_STREAMSIZEF_SOURCE ? s->conversion->SizeSource(cbInput)
                                                    : s->conversion->SizeDestination(cbInput);
  // Less than one block either way: nothing can be converted.
  if (out == 0) return ACMERR_NOTPOSSIBLE;
  *pdwOutputBytes = out;
  return MMSYSERR_NOERROR;
}

// Notes the buffer lengths in the header and leaves the stream itself unchanged. Preparing a
// header again simply notes the new lengths.
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare) {
  if (!Find(has)) return MMSYSERR_INVALHANDLE;
  if (!pash || pash->cbStruct < sizeof(ACMSTREAMHEADER) || !pash->pbSrc || !pash->pbDst)
    return MMSYSERR_INVALPARAM;
  if (fdwPrepare != 0) return MMSYSERR_INVALFLAG;
  pash->dwReservedDriver[kPreparedSrc] = pash->cbSrcLength;
  pash->dwReservedDriver[kPreparedDst] = pash->cbDstLength;
  // An assignment, so a DONE bit from earlier use is cleared as well.
  pash->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare) {
  if (!Find(has)) return MMSYSERR_INVALHANDLE;
  if (!pash || pash->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (fdwUnprepare != 0) return MMSYSERR_INVALFLAG;
  if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

// Hands out the output left from earlier calls, feeds the new source to the conversion and places
// what fits. The rest stays in pending for the next call.
MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert) {
  HACMSTREAM__* s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!pash || pash->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (fdwConvert &
      ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
    return MMSYSERR_INVALFLAG;
  if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  // After preparing, the caller may shorten the lengths, as for a last short chunk, but not raise
  // them above the prepared ones.
  if (pash->cbSrcLength > pash->dwReservedDriver[kPreparedSrc] ||
      pash->cbDstLength > pash->dwReservedDriver[kPreparedDst])
    return MMSYSERR_INVALPARAM;
  pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  pash->cbSrcLengthUsed = 0;
  pash->cbDstLengthUsed = 0;

  if (fdwConvert & ACM_STREAMCONVERTF_START) {
    s->pending.clear();
    s->pendingAt = 0;
  }
  const bool blockAlign = (fdwConvert & ACM_STREAMCONVERTF_BLOCKALIGN) != 0;
  // A call without BLOCKALIGN counts as the end of the input, even without the END flag.
  const bool last = !blockAlign || (fdwConvert & ACM_STREAMCONVERTF_END);
  const DWORD unit = s->conversion->SourceUnit();
  // With a unit of 1024 and 2500 source bytes, BLOCKALIGN takes 2048 and the caller passes the
  // other 452 again; without it all 2500 are taken.
  const DWORD take = blockAlign ? pash->cbSrcLength - pash->cbSrcLength % unit : pash->cbSrcLength;

  DWORD placed = 0;
  auto place = [&] {
    // placed never exceeds cbDstLength, so the subtraction cannot wrap.
    const size_t n = std::min<size_t>(s->pending.size() - s->pendingAt, pash->cbDstLength - placed);
    if (n == 0) return;
    std::memcpy(pash->pbDst + placed, s->pending.data() + s->pendingAt, n);
    placed += static_cast<DWORD>(n);
    s->pendingAt += n;
    if (s->pendingAt == s->pending.size()) {
      s->pending.clear();
      s->pendingAt = 0;
    }
  };
  // Older output has to go first to keep the samples in order.
  place();
  // The last call feeds even zero bytes, so that the conversion learns of the end. With BLOCKALIGN
  // alone and less than one unit, the call only drains pending.
  if (take > 0 || last) {
    // Bytes already handed out are removed before Feed gets the buffer, so that reading can start
    // at index 0 again.
    if (s->pendingAt > 0) {
      s->pending.erase(s->pending.begin(),
                       s->pending.begin() + static_cast<std::ptrdiff_t>(s->pendingAt));
      s->pendingAt = 0;
    }
    // On failure DONE stays clear and both used lengths stay 0.
    if (!s->conversion->Feed(pash->pbSrc, take, last, s->pending)) return MMSYSERR_ERROR;
    place();
  }
  // The source counts as used even where its output did not fit: if 2500 bytes come out for a
  // 1000-byte destination, 1500 wait in pending and the caller must not pass that source again.
  pash->cbSrcLengthUsed = take;
  pash->cbDstLengthUsed = placed;
  pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}
