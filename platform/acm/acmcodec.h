#pragma once
// One codec behind a conversion stream: PCM to PCM, PCM to a compressed format or back. Used by
// the stream functions of acm.h only.

#include <memory>
#include <vector>

#include "platform/acm/acmformats.h"

namespace wavro::acm {

class Conversion {
 public:
  virtual ~Conversion() = default;
  // Bytes of one whole source block.
  virtual DWORD SourceUnit() const = 0;
  // The largest output srcBytes can give.
  virtual DWORD SizeSource(DWORD srcBytes) const = 0;
  // The source bytes (whole blocks) whose output fits into dstBytes.
  virtual DWORD SizeDestination(DWORD dstBytes) const = 0;
  // Takes n bytes (whole blocks unless last) and appends what the codec gives to out. last ends
  // the stream: a partial block is padded, the codec hands out what it holds, and the next call
  // starts a new stream. False when the codec fails.
  virtual bool Feed(const BYTE* src, size_t n, bool last, std::vector<BYTE>& out) = 0;
};

// The conversion from src to dst, or null when no codec does it.
std::unique_ptr<Conversion> CreateConversion(const FormatRecord& src, const FormatRecord& dst);

// True when a decoder takes this compressed record (any block size its codec can read).
bool IsDecodable(const WAVEFORMATEX& wfx);

}  // namespace wavro::acm
