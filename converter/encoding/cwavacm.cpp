/*
 * Carries audio between a decoder's PCM and a file's format by driving codec manager streams. When
 * writing, the formats are set first, PrepareWrite settles which conversions are needed,
 * OpenWriteStreams opens them if a target is left, Convert passes the blocks on to the sink and
 * Drain flushes the end. When reading, the file's format is filled in first, PrepareRead opens the
 * stream to PCM, StartRead sets the data size and ReadConverted pulls bytes through the source
 * callback. Both directions keep their state between calls in the main stream header, and
 * m_dwBytesMoved counts bytes on the file's side. Reset ends either use.
 */
#include "converter/encoding/cwavacm.h"

#include <algorithm>
#include <cstring>

#include "platform/acm/acmformats.h"

namespace {

constexpr DWORD kWriteDestinationSize = 12288;
constexpr DWORD kReadSourceSize = 49152;
constexpr DWORD kReadDestinationRound = 4096;
constexpr DWORD kDefaultFormatSize = 256;

// Zeroing also drops the state kept in the header: the fill level in cbSrcLengthUsed and the
// reading marks in dwSrcUser and dwDstUser.
void ClearHeader(ACMSTREAMHEADER& h) {
  std::memset(&h, 0, sizeof h);
  h.cbStruct = sizeof h;
}

}  // namespace

CWavACM::CWavACM() {
  std::memset(&m_wfxPcm, 0, sizeof m_wfxPcm);
  ClearHeader(m_ashMain);
  ClearHeader(m_ashFirst);
}

CWavACM::~CWavACM() {
  Reset();
}

void CWavACM::SetSourceFormat(const WAVEFORMATEX* format) {
  m_wfxPcmWhole = WAVEFORMATEXTENSIBLE{};
  if (!format) return;
  // The longer record is read only when both the tag and cbSize say that it is there; otherwise
  // the copy would run past an 18-byte record.
  const bool extensible =
      format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= WAVEFORMATEXTENSIBLE_EXTRA;
  std::memcpy(&m_wfxPcmWhole, format, extensible ? sizeof m_wfxPcmWhole : sizeof(WAVEFORMATEX));
}

bool CWavACM::ChooseFormat(HWND owner, const wavro::acm::FormatChooser& choose) {
  DWORD size = 0;
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) != MMSYSERR_NOERROR || size == 0)
    size = kDefaultFormatSize;
  size = std::max<DWORD>(size, sizeof(WAVEFORMATEX));
  // Without a target the chooser starts from the PCM side, in a buffer large enough for the
  // largest format the codec manager reports.
  if (!Target()) {
    m_pwfxTarget.Resize(static_cast<int>(size));
    if (!Target()) return false;
    m_pwfxTarget.Fill(0);
    std::memcpy(Target(), &m_wfxPcm, sizeof m_wfxPcm);
  }
  if (Target()->wFormatTag == WAVE_FORMAT_UNKNOWN)
    std::memcpy(Target(), &m_wfxPcm, sizeof m_wfxPcm);

  ACMFORMATCHOOSEA afc;
  std::memset(&afc, 0, sizeof afc);
  afc.cbStruct = sizeof afc;
  afc.hwndOwner = owner;
  afc.pwfx = Target();
  // A record from SetTargetFormat may be larger; never more than the buffer holds.
  afc.cbwfx = std::min<DWORD>(size, static_cast<DWORD>(m_pwfxTarget.GetByteSize()));
  // The tag is still unknown here when the PCM side was zero-filled as well; the chooser then
  // opens without a preset.
  if (Target()->wFormatTag != WAVE_FORMAT_UNKNOWN)
    afc.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
  if (acmFormatChooseA(&afc, choose) != MMSYSERR_NOERROR) return false;

  if (Target()->wFormatTag == WAVE_FORMAT_UNKNOWN) {
    m_pwfxTarget.Free();
    return false;
  }
  // PCM has no extra bytes. A stray cbSize would also spoil the byte comparison with the PCM side
  // in PrepareWrite.
  if (Target()->wFormatTag == WAVE_FORMAT_PCM) Target()->cbSize = 0;
  return true;
}

// The old target is freed before format is read, so a pointer obtained from TargetFormat or
// FileFormat must not be passed back in. For PCM cbSize is ignored, so that a stray value there
// does not extend the copy.
void CWavACM::SetTargetFormat(const WAVEFORMATEX* format) {
  m_pwfxTarget.Free();
  if (!format) return;
  // The record is copied whole even when its extra bytes pass the usual 256.
  const DWORD bytes =
      sizeof(WAVEFORMATEX) + (format->wFormatTag == WAVE_FORMAT_PCM ? 0 : format->cbSize);
  // At least 256 bytes, so that ChooseFormat can later let a larger format be written over this
  // one: a record with 30 extra bytes needs 48 and gets 256, one with 400 needs 418 and gets 418.
  m_pwfxTarget.Resize(static_cast<int>(std::max(kDefaultFormatSize, bytes)));
  if (!Target()) return;
  m_pwfxTarget.Fill(0);
  std::memcpy(Target(), format, bytes);
  if (Target()->wFormatTag == WAVE_FORMAT_PCM) Target()->cbSize = 0;
}

const WAVEFORMATEX* CWavACM::FileFormat() const {
  return Target() ? Target() : &m_wfxPcm;
}

// The decision is left behind in the two records: no target means the PCM passes through
// unchanged, a target alone means one stream, and a target with an intermediate means two.
// OpenWriteStreams fails without a target, so it is for the last two cases.
bool CWavACM::PrepareWrite() {
  m_dwBytesMoved = 0;
  const bool pcmSide = m_wfxPcm.wFormatTag == WAVE_FORMAT_PCM;
  WAVEFORMATEX* target = Target();
  // Without a target only plain PCM can be written; a PCM side in the extensible form needs a
  // target too.
  if (!target) return pcmSide;
  if (wavro::acm::IsWideFormat(*target) || wavro::acm::IsWideFormat(m_wfxPcm)) {
    // The wider PCM forms: one PCM stream from the PCM side, whatever their two shapes, and the
    // file carries the target as it is (also when it equals the PCM side, so that its whole
    // record is written).
    return wavro::acm::ReadPcmShape(m_wfxPcm, sizeof m_wfxPcmWhole) &&
           wavro::acm::ReadPcmShape(*target, static_cast<DWORD>(m_pwfxTarget.GetByteSize()));
  }
  const bool pcmTarget = target->wFormatTag == WAVE_FORMAT_PCM;

  if (pcmSide && pcmTarget) {
    // The decoder's own shape needs no codec: the file carries the PCM side unchanged.
    if (std::memcmp(target, &m_wfxPcm, sizeof m_wfxPcm) == 0) m_pwfxTarget.Free();
    return true;
  }
  // The codec may not accept the decoder's shape, so the codec manager is asked which PCM it
  // encodes from. Only the tag is prescribed; rate, channels and bits are its choice. If it
  // suggests 44100 Hz for a 48000 Hz source, the intermediate stays and a first stream resamples.
  if (pcmSide) {
    if (!Intermediate()) {
      m_pwfxIntermediate.Resize(sizeof(WAVEFORMATEX));
      if (!Intermediate()) return false;
      m_pwfxIntermediate.Fill(0);
    }
    Intermediate()->wFormatTag = WAVE_FORMAT_PCM;
    Intermediate()->cbSize = 0;
    if (acmFormatSuggest(nullptr, target, Intermediate(), sizeof(WAVEFORMATEX),
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
      return false;
    // The codec works from the decoder's shape: one stream suffices.
    if (std::memcmp(Intermediate(), &m_wfxPcm, sizeof m_wfxPcm) == 0) m_pwfxIntermediate.Free();
    return true;
  }
  // The PCM side is no usable PCM here, for instance zero-filled, so it takes the target's shape
  // and the file needs no stream.
  if (pcmTarget) {
    std::memcpy(&m_wfxPcm, target, sizeof m_wfxPcm);
    m_pwfxTarget.Free();
    return true;
  }
  // With only a codec target known, the PCM side is derived from it. The caller has to deliver
  // what PcmFormat returns after this call.
  m_wfxPcm.wFormatTag = WAVE_FORMAT_PCM;
  m_wfxPcm.cbSize = 0;
  return acmFormatSuggest(nullptr, target, &m_wfxPcm, sizeof m_wfxPcm,
                          ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR;
}

DWORD CWavACM::FormatSize() const {
  const WAVEFORMATEX* target = Target();
  // A missing target counts as PCM because PrepareWrite accepts that case only for a plain PCM
  // side.
  if (!target || target->wFormatTag == WAVE_FORMAT_PCM) return 16;
  return sizeof(WAVEFORMATEX) + target->cbSize;
}

bool CWavACM::OpenWriteStreams() {
  WAVEFORMATEX* target = Target();
  if (!target || target->nBlockAlign == 0) return false;
  // The buffer holds whole target blocks only: for blocks of 1152 bytes, 12288 % 1152 is 768,
  // which leaves 11520 bytes or ten blocks.
  const DWORD dstSize = kWriteDestinationSize - kWriteDestinationSize % target->nBlockAlign;
  m_dstBuffer.Resize(static_cast<int>(dstSize));
  if (!m_dstBuffer.Get()) return false;

  // If a later step fails, a stream already opened stays open until Reset closes it.
  if (Intermediate()) {
    if (acmStreamOpen(&m_hasFirst, nullptr, &m_wfxPcm, Intermediate(), nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
      return false;
    if (acmStreamOpen(&m_hasMain, nullptr, Intermediate(), target, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
      return false;
  } else if (acmStreamOpen(&m_hasMain, nullptr, &m_wfxPcm, target, nullptr, 0, 0,
                           ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
    return false;
  }

  // The source buffer is sized backwards from the destination: as much PCM as the main stream
  // turns into at most dstSize bytes.
  DWORD srcSize = 0;
  if (acmStreamSize(m_hasMain, dstSize, &srcSize, ACM_STREAMSIZEF_DESTINATION) !=
          MMSYSERR_NOERROR ||
      srcSize == 0)
    return false;
  m_srcBuffer.Resize(static_cast<int>(srcSize));
  if (!m_srcBuffer.Get()) return false;

  // The cleared header also says that the source buffer is empty. The first stage gets no buffer
  // of its own, since ConvertTwo points its output into this source buffer.
  ClearHeader(m_ashMain);
  m_ashMain.pbSrc = m_srcBuffer.Get();
  m_ashMain.cbSrcLength = srcSize;
  m_ashMain.pbDst = m_dstBuffer.Get();
  m_ashMain.cbDstLength = dstSize;
  ClearHeader(m_ashFirst);
  return true;
}

// The header is prepared anew for each conversion because callers change its pointers and lengths
// in between. It is unprepared even when the conversion failed, and either failure gives false.
bool CWavACM::Run(HACMSTREAM has, ACMSTREAMHEADER& header, DWORD flags) {
  if (acmStreamPrepareHeader(has, &header, 0) != MMSYSERR_NOERROR) return false;
  const bool ok = acmStreamConvert(has, &header, flags) == MMSYSERR_NOERROR;
  return acmStreamUnprepareHeader(has, &header, 0) == MMSYSERR_NOERROR && ok;
}

// Expects cbSrcLengthUsed as the conversion left it and turns it into the fill level. With length
// 4608 and 4096 used, the last 512 bytes move to the front and the level becomes 512; with none
// used, nothing moves and the level is length.
void CWavACM::KeepTail(DWORD length) {
  const DWORD used = m_ashMain.cbSrcLengthUsed;
  const DWORD tail = length - used;
  if (tail > 0 && used > 0) std::memmove(m_srcBuffer.Get(), m_srcBuffer.Get() + used, tail);
  m_ashMain.cbSrcLengthUsed = tail;
}

// The sink is also called when the codec produced nothing, with a length of 0. On -1 the byte
// count stays as it was.
bool CWavACM::Deliver(Sink sink, void* context) {
  const LONG r = sink(m_dstBuffer.Get(), static_cast<LONG>(m_ashMain.cbDstLengthUsed), context);
  if (r == -1) return false;
  m_dwBytesMoved += static_cast<DWORD>(r);
  return true;
}

LONG CWavACM::Convert(const BYTE* buffer, LONG n, Sink sink, void* context) {
  if (n <= 0) return 0;
  // No stream means that the file carries the PCM side itself, so the block goes to the sink
  // without buffering.
  if (!m_hasMain) {
    const LONG r = sink(buffer, n, context);
    if (r == -1) return -1;
    m_dwBytesMoved += static_cast<DWORD>(r);
    return r;
  }
  return m_hasFirst ? ConvertTwo(buffer, n, sink, context) : ConvertOne(buffer, n, sink, context);
}

// Collects PCM until the source buffer is full, then converts it. With a buffer of 4096 bytes,
// 1000 of them filled, and n = 5000, 3096 bytes complete the buffer and are converted; if the
// codec uses them all, the other 1904 wait in the buffer and 5000 is returned.
LONG CWavACM::ConvertOne(const BYTE* buffer, LONG n, Sink sink, void* context) {
  const DWORD srcSize = static_cast<DWORD>(m_srcBuffer.GetByteSize());
  DWORD left = static_cast<DWORD>(n);
  LONG taken = 0;
  while (true) {
    const DWORD fill = m_ashMain.cbSrcLengthUsed;
    const DWORD room = srcSize - fill;
    if (left < room) {
      std::memcpy(m_srcBuffer.Get() + fill, buffer + taken, left);
      m_ashMain.cbSrcLengthUsed = fill + left;
      return taken + static_cast<LONG>(left);
    }
    m_ashMain.cbSrcLength = srcSize;
    if (fill > 0) {
      std::memcpy(m_srcBuffer.Get() + fill, buffer + taken, room);
      taken += static_cast<LONG>(room);
      left -= room;
      if (!Run(m_hasMain, m_ashMain, ACM_STREAMCONVERTF_BLOCKALIGN)) return -1;
      KeepTail(srcSize);
    } else {
      // A whole buffer's worth is converted where the caller holds it.
      m_ashMain.pbSrc = const_cast<BYTE*>(buffer + taken);
      const bool ok = Run(m_hasMain, m_ashMain, ACM_STREAMCONVERTF_BLOCKALIGN);
      // The header must not keep pointing into the caller's block, which is only lent for this
      // call.
      m_ashMain.pbSrc = m_srcBuffer.Get();
      // Here the unused tail is not copied but taken again from the caller's block in the next
      // round, so a codec that used nothing would keep the loop going forever.
      if (!ok || m_ashMain.cbSrcLengthUsed == 0) return -1;
      taken += static_cast<LONG>(m_ashMain.cbSrcLengthUsed);
      left -= m_ashMain.cbSrcLengthUsed;
      m_ashMain.cbSrcLengthUsed = 0;
    }
    if (!Deliver(sink, context)) return -1;
    if (left == 0) return taken;
  }
}

// The first stage writes directly behind the bytes already waiting in the main stream's source
// buffer, so that no further buffer lies between the two stages.
LONG CWavACM::ConvertTwo(const BYTE* buffer, LONG n, Sink sink, void* context) {
  const DWORD srcSize = static_cast<DWORD>(m_srcBuffer.GetByteSize());
  DWORD left = static_cast<DWORD>(n);
  LONG taken = 0;
  while (true) {
    const DWORD fill = m_ashMain.cbSrcLengthUsed;
    const DWORD room = srcSize - fill;
    // The number of source bytes whose conversion fills the room left. A first stage that halves
    // the data needs about 16384 bytes for a room of 8192.
    DWORD need = 0;
    const MMRESULT sized =
        room == 0 ? ACMERR_NOTPOSSIBLE
                  : acmStreamSize(m_hasFirst, room, &need, ACM_STREAMSIZEF_DESTINATION);
    if (sized == ACMERR_NOTPOSSIBLE || (sized == MMSYSERR_NOERROR && need == 0)) {
      // The room left cannot take one more source frame (a rate raised on the first stage):
      // convert what the buffer holds first.
      m_ashMain.cbSrcLength = fill;
      if (!Run(m_hasMain, m_ashMain, ACM_STREAMCONVERTF_BLOCKALIGN) ||
          m_ashMain.cbSrcLengthUsed == 0)
        return -1;
      KeepTail(fill);
      if (!Deliver(sink, context)) return -1;
      continue;
    }
    if (sized != MMSYSERR_NOERROR) return -1;
    m_ashFirst.pbDst = m_srcBuffer.Get() + fill;
    m_ashFirst.cbDstLength = room;
    m_ashFirst.pbSrc = const_cast<BYTE*>(buffer + taken);
    // Too little to fill the buffer: the main stream is not run, and the first stage's output
    // waits for the next call or for Drain.
    if (left < need) {
      m_ashFirst.cbSrcLength = left;
      if (!Run(m_hasFirst, m_ashFirst, ACM_STREAMCONVERTF_BLOCKALIGN)) return -1;
      m_ashMain.cbSrcLengthUsed = fill + m_ashFirst.cbDstLengthUsed;
      return taken + static_cast<LONG>(left);
    }
    m_ashFirst.cbSrcLength = need;
    if (!Run(m_hasFirst, m_ashFirst, ACM_STREAMCONVERTF_BLOCKALIGN)) return -1;
    taken += static_cast<LONG>(need);
    left -= need;
    // The first stage may deliver less than the room offered, so the main stream is given the real
    // length and not the buffer's size.
    const DWORD filled = fill + m_ashFirst.cbDstLengthUsed;
    m_ashMain.cbSrcLength = filled;
    if (!Run(m_hasMain, m_ashMain, ACM_STREAMCONVERTF_BLOCKALIGN)) return -1;
    KeepTail(filled);
    if (!Deliver(sink, context)) return -1;
    if (left == 0) return taken;
  }
}

bool CWavACM::Drain(Sink sink, void* context) {
  if (!m_hasMain) return true;
  m_ashMain.pbSrc = m_srcBuffer.Get();
  if (m_hasFirst) {
    // The first stage holds frames back (the resampler's filter); they belong before the end.
    const DWORD srcSize = static_cast<DWORD>(m_srcBuffer.GetByteSize());
    DWORD flags = 0;  // ends the first stage; later rounds only collect what did not fit
    while (true) {
      const DWORD fill = m_ashMain.cbSrcLengthUsed;
      m_ashFirst.pbSrc = m_srcBuffer.Get();
      m_ashFirst.cbSrcLength = 0;
      m_ashFirst.pbDst = m_srcBuffer.Get() + fill;
      m_ashFirst.cbDstLength = srcSize - fill;
      if (!Run(m_hasFirst, m_ashFirst, flags)) return false;
      m_ashMain.cbSrcLengthUsed = fill + m_ashFirst.cbDstLengthUsed;
      // Output that does not fill the buffer shows that the first stage is empty. A full buffer
      // may mean that more is waiting, so it is converted to make room and the stage is asked
      // again.
      if (m_ashMain.cbSrcLengthUsed < srcSize) break;
      m_ashMain.cbSrcLength = srcSize;
      if (!Run(m_hasMain, m_ashMain, ACM_STREAMCONVERTF_BLOCKALIGN)) return false;
      KeepTail(srcSize);
      Deliver(sink, context);
      flags = ACM_STREAMCONVERTF_BLOCKALIGN;
    }
  }
  // Also with an empty buffer: the codec hands out what it still holds (an encoder's delay).
  m_ashMain.cbSrcLength = m_ashMain.cbSrcLengthUsed;
  if (!Run(m_hasMain, m_ashMain, 0)) return false;
  m_ashMain.cbSrcLengthUsed = 0;
  Deliver(sink, context);
  // The end may not fit into one destination buffer: the stream hands out the rest.
  while (m_ashMain.cbDstLengthUsed == m_ashMain.cbDstLength) {
    m_ashMain.cbSrcLength = 0;
    if (!Run(m_hasMain, m_ashMain, ACM_STREAMCONVERTF_BLOCKALIGN)) return false;
    // A last block that exactly filled the destination leads to one extra round, which yields
    // nothing and ends the loop.
    if (m_ashMain.cbDstLengthUsed == 0) break;
    Deliver(sink, context);
  }
  m_ashMain.cbSrcLengthUsed = 0;
  return true;
}

// For a codec target this asks the main stream, so it has to be called before Reset closes it.
DWORD CWavACM::SampleCount() const {
  const WAVEFORMATEX* target = Target();
  // For 16-bit stereo, 176400 bytes at 4 bytes a frame are 44100 frames.
  if (!target) return m_wfxPcm.nBlockAlign ? m_dwBytesMoved / m_wfxPcm.nBlockAlign : 0;
  // The file's own frames: PCM by its block alignment, a codec's by the PCM it was fed.
  if (target->wFormatTag == WAVE_FORMAT_PCM || wavro::acm::IsWideFormat(*target))
    return target->nBlockAlign ? m_dwBytesMoved / target->nBlockAlign : 0;
  // The stream tells how many PCM bytes correspond to the encoded bytes written. They are divided
  // by the frame size of the PCM the codec was fed, which is the intermediate when there are two
  // stages.
  DWORD x = 0;
  if (acmStreamSize(m_hasMain, m_dwBytesMoved, &x, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR)
    return 0;
  const WAVEFORMATEX* fed = Intermediate() ? Intermediate() : &m_wfxPcm;
  return fed->nBlockAlign ? x / fed->nBlockAlign : 0;
}

// The record is the target itself, zero-filled. The pointer holds until the target is freed or
// replaced; null means that there was no memory.
WAVEFORMATEX* CWavACM::AllocateFileFormat(WORD extraSize) {
  m_pwfxTarget.Resize(static_cast<int>(sizeof(WAVEFORMATEX) + extraSize));
  if (!Target()) return nullptr;
  m_pwfxTarget.Fill(0);
  return Target();
}

bool CWavACM::PrepareRead() {
  WAVEFORMATEX* target = Target();
  if (!target) return true;  // a PCM file is read as it lies
  if (target->nBlockAlign == 0) return false;
  m_wfxPcm.wFormatTag = WAVE_FORMAT_PCM;
  m_wfxPcm.cbSize = 0;
  if (acmFormatSuggest(nullptr, target, &m_wfxPcm, sizeof m_wfxPcm,
                       ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
    return false;
  if (acmStreamOpen(&m_hasMain, nullptr, target, &m_wfxPcm, nullptr, 0, 0,
                    ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
    return false;
  // Whole blocks again; a block larger than 49152 bytes leaves 0 and is refused below.
  const DWORD srcSize = kReadSourceSize - kReadSourceSize % target->nBlockAlign;
  DWORD dstSize = 0;
  if (srcSize == 0 ||
      acmStreamSize(m_hasMain, srcSize, &dstSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
    return false;
  // Rounded up to a multiple of 4096: 5000 becomes 8192, while 4096 stays.
  dstSize = (dstSize + kReadDestinationRound - 1) / kReadDestinationRound * kReadDestinationRound;
  m_srcBuffer.Resize(static_cast<int>(srcSize));
  m_dstBuffer.Resize(static_cast<int>(dstSize));
  if (!m_srcBuffer.Get() || !m_dstBuffer.Get()) return false;
  ClearHeader(m_ashMain);
  m_ashMain.pbSrc = m_srcBuffer.Get();
  m_ashMain.pbDst = m_dstBuffer.Get();
  m_ashMain.cbDstLength = dstSize;
  // Nothing converted yet: the first refill reads a whole source buffer.
  m_ashMain.cbSrcLength = srcSize;
  m_ashMain.cbSrcLengthUsed = srcSize;
  return true;
}

void CWavACM::StartRead(LONG dataSize) {
  m_dwBytesMoved = 0;
  m_lDataSize = dataSize;
}

// An unknown size, -1, counts as nothing left, and a count beyond the size gives 0 instead of
// wrapping around.
DWORD CWavACM::BytesLeft() const {
  if (m_lDataSize < 0) return 0;
  const DWORD size = static_cast<DWORD>(m_lDataSize);
  return size > m_dwBytesMoved ? size - m_dwBytesMoved : 0;
}

// Hands out decoded bytes first and decodes more only when they are used up. With 8192 bytes
// decoded and n = 5000, dwDstUser becomes 5000 and the next call begins with the remaining 3192.
// Without a stream it returns 0: a PCM file is not read through here.
LONG CWavACM::ReadConverted(BYTE* buffer, LONG n, Source read, void* context) {
  if (!m_hasMain || n <= 0) return 0;
  const DWORD dstSize = static_cast<DWORD>(m_dstBuffer.GetByteSize());
  const DWORD srcSize = static_cast<DWORD>(m_srcBuffer.GetByteSize());
  LONG total = 0;
  while (total < n) {
    const DWORD handed = static_cast<DWORD>(m_ashMain.dwDstUser);
    if (handed < m_ashMain.cbDstLengthUsed) {
      const DWORD c =
          std::min<DWORD>(m_ashMain.cbDstLengthUsed - handed, static_cast<DWORD>(n - total));
      std::memcpy(buffer + total, m_dstBuffer.Get() + handed, c);
      m_ashMain.dwDstUser = handed + c;
      total += static_cast<LONG>(c);
      continue;
    }
    // The file gave out: no further refill, but the stream may still hold decoded bytes that
    // did not fit (frames shorter than the byte rate promised); a conversion of nothing
    // hands them out.
    const bool ended = m_ashMain.dwSrcUser != 0;
    bool full = true;
    if (ended) {
      m_ashMain.cbSrcLength = 0;
    } else {
      // Refill: the unconverted tail to the front, then as much as the codec used last time.
      const DWORD used = m_ashMain.cbSrcLengthUsed;
      const DWORD tail = m_ashMain.cbSrcLength - used;
      if (tail > 0 && used > 0) std::memmove(m_srcBuffer.Get(), m_srcBuffer.Get() + used, tail);
      // Replacing just what was used keeps the amount of source data constant from round to round.
      const DWORD want = std::min(used, srcSize - tail);
      const DWORD ask = std::min(want, BytesLeft());
      DWORD got = 0;
      if (ask > 0 &&
          read(m_srcBuffer.Get() + tail, static_cast<LONG>(ask), context) == static_cast<LONG>(ask))
        got = ask;
      m_dwBytesMoved += got;
      // A short refill, a failed read or a codec that used nothing marks the end. With 1000 bytes
      // left and 49152 wanted, the 1000 are read and converted without block alignment, so that a
      // partial last block is decoded too.
      full = want > 0 && got == want;
      m_ashMain.cbSrcLength = tail + got;
    }

    // A request as large as the destination buffer is decoded into the caller's memory.
    const bool direct = static_cast<DWORD>(n - total) >= dstSize;
    if (direct) m_ashMain.pbDst = buffer + total;
    const bool ok = Run(m_hasMain, m_ashMain, full ? ACM_STREAMCONVERTF_BLOCKALIGN : 0);
    // Restored before the result is checked, so that also after a failure the header points to the
    // own buffer.
    m_ashMain.pbDst = m_dstBuffer.Get();
    if (!ok) return -1;
    if (!full) m_ashMain.dwSrcUser = 1;
    if (ended && m_ashMain.cbDstLengthUsed == 0) break;
    // These bytes are already with the caller and not in the destination buffer, so the count is
    // cleared to keep the next round from handing out old contents.
    if (direct) {
      total += static_cast<LONG>(m_ashMain.cbDstLengthUsed);
      m_ashMain.cbDstLengthUsed = 0;
    }
    m_ashMain.dwDstUser = 0;
  }
  return total;
}

// The PCM side survives, so FileFormat returns it afterwards. Can be called repeatedly, since
// closed streams are set to null.
void CWavACM::Reset() {
  m_srcBuffer.Free();
  m_dstBuffer.Free();
  m_pwfxIntermediate.Free();
  ClearHeader(m_ashMain);
  ClearHeader(m_ashFirst);
  if (m_hasFirst) {
    acmStreamClose(m_hasFirst, 0);
    m_hasFirst = nullptr;
  }
  if (m_hasMain) {
    acmStreamClose(m_hasMain, 0);
    m_hasMain = nullptr;
  }
  m_pwfxTarget.Free();
  m_dwBytesMoved = 0;
  m_lDataSize = -1;
}
