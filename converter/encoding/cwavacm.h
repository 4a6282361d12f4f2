#pragma once
// PCM blocks to and from any format of the codec manager, through one or two conversion streams.

#include "foundation/cmembuffbase.h"
#include "platform/acm/acm.h"
#include "platform/acm/acmchoose.h"
#include "platform/win/wintypes.h"

class CWavACM {
 public:
  // Takes bytes converted bytes; returns the bytes written, or -1 when not all of them were.
  using Sink = LONG (*)(const void* buffer, LONG bytes, void* context);

  CWavACM();
  virtual ~CWavACM();

  CWavACM(const CWavACM&) = delete;
  CWavACM& operator=(const CWavACM&) = delete;

  // The decoder's PCM: the first 18 bytes of format, the whole record of an extensible one; null
  // zero-fills it.
  void SetSourceFormat(const WAVEFORMATEX* format);
  // The codec manager's chooser, opened on the current target and answered by choose; true when
  // the user chose a format.
  bool ChooseFormat(HWND owner, const wavro::acm::FormatChooser& choose);
  // A copy of format (18 bytes plus its extra ones) becomes the target; null frees it.
  void SetTargetFormat(const WAVEFORMATEX* format);
  // The target when there is one, else the PCM side.
  const WAVEFORMATEX* FileFormat() const;
  const WAVEFORMATEX* TargetFormat() const { return Target(); }
  const WAVEFORMATEX* IntermediateFormat() const { return Intermediate(); }
  const WAVEFORMATEX* PcmFormat() const { return &m_wfxPcm; }

  // Writing.
  bool PrepareWrite();
  // The size of the format chunk: 16 for PCM, else 18 plus the target's extra size (40 for the
  // extensible form).
  DWORD FormatSize() const;
  bool OpenWriteStreams();
  // Takes n bytes of PCM; returns the bytes taken, or -1 when a conversion or the sink failed.
  LONG Convert(const BYTE* buffer, LONG n, Sink sink, void* context);
  // Converts what the source buffer still holds, without block alignment.
  bool Drain(Sink sink, void* context);
  // The fact value: sample frames of the file's own rate that the written data stands for.
  DWORD SampleCount() const;
  bool HasStreams() const { return m_hasMain != nullptr; }
  DWORD BytesMoved() const { return m_dwBytesMoved; }

  // Reading: the target is the file's format. Opens the stream to PCM and sizes the buffers.
  bool PrepareRead();
  // A compressed file's target record, 18 + extraSize bytes, to be filled by the reader.
  WAVEFORMATEX* AllocateFileFormat(WORD extraSize);
  WAVEFORMATEX* MutablePcmFormat() { return &m_wfxPcm; }
  // Reads through read (n bytes or 0) and hands out up to n bytes of PCM; -1 on a codec failure.
  using Source = LONG (*)(void* buffer, LONG bytes, void* context);
  LONG ReadConverted(BYTE* buffer, LONG n, Source read, void* context);
  void StartRead(LONG dataSize);
  LONG DataSize() const { return m_lDataSize; }
  DWORD BytesLeft() const;
  void AddBytesRead(DWORD n) { m_dwBytesMoved += n; }

  // Frees the buffers and records and closes the streams.
  void Reset();

 private:
  WAVEFORMATEX* Target() const { return reinterpret_cast<WAVEFORMATEX*>(m_pwfxTarget.Get()); }
  WAVEFORMATEX* Intermediate() const {
    return reinterpret_cast<WAVEFORMATEX*>(m_pwfxIntermediate.Get());
  }
  LONG ConvertOne(const BYTE* buffer, LONG n, Sink sink, void* context);
  LONG ConvertTwo(const BYTE* buffer, LONG n, Sink sink, void* context);
  // Prepares, converts and unprepares one header.
  static bool Run(HACMSTREAM has, ACMSTREAMHEADER& header, DWORD flags);
  // Moves the unconverted tail of the source buffer to its front: the new fill level.
  void KeepTail(DWORD length);
  bool Deliver(Sink sink, void* context);

  // The PCM side with room for its extensible form (a decoder at the source's own resolution
  // gives one); m_wfxPcm is its first 18 bytes.
  WAVEFORMATEXTENSIBLE m_wfxPcmWhole{};
  WAVEFORMATEX& m_wfxPcm = m_wfxPcmWhole.Format;
  CMemBuffBase<BYTE> m_pwfxTarget;
  CMemBuffBase<BYTE> m_pwfxIntermediate;
  HACMSTREAM m_hasMain = nullptr;
  HACMSTREAM m_hasFirst = nullptr;
  // The main header owns the buffers; between calls its cbSrcLengthUsed is the source buffer's
  // fill level. When reading, dwDstUser counts the decoded bytes handed out and dwSrcUser is
  // set once the file gave out.
  ACMSTREAMHEADER m_ashMain;
  ACMSTREAMHEADER m_ashFirst;
  CMemBuffBase<BYTE> m_srcBuffer;
  CMemBuffBase<BYTE> m_dstBuffer;
  DWORD m_dwBytesMoved = 0;
  LONG m_lDataSize = -1;
};
