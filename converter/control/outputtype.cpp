/*
 * Holds one constant row per output type and hands out either the whole table or the row of one
 * value, using the value itself as the index.
 */
#include "converter/control/outputtype.h"

namespace {

// Rows that leave out the last field get its default, false, and so take 16-bit PCM.
constexpr OutputTypeInfo kOutputTypes[] = {
    {kOutputWav, ".wav", EncoderFamily::CodecManagerWav, TagContainer::RiffWav},
    {kOutputLayer3Wav, ".wav", EncoderFamily::Mp3Library, TagContainer::RiffWav},
    {kOutputMp3, ".mp3", EncoderFamily::Mp3Library, TagContainer::Id3v2},
    {kOutputWma, ".wma", EncoderFamily::WmaWriter, TagContainer::Asf},
    {kOutputFlac, ".flac", EncoderFamily::FFmpegAudio, TagContainer::Flac, true},
    {kOutputOpus, ".opus", EncoderFamily::FFmpegAudio, TagContainer::OggOpus, true},
    {kOutputAac, ".m4a", EncoderFamily::FFmpegAudio, TagContainer::Mp4, true},
    {kOutputVorbis, ".ogg", EncoderFamily::FFmpegAudio, TagContainer::OggVorbis, true},
    {kOutputAlac, ".m4a", EncoderFamily::FFmpegAudio, TagContainer::Mp4, true},
};

// The rows are found by their value, which is their place in the table.
constexpr bool RowsInValueOrder() {
  int expected = 0;
  for (const OutputTypeInfo& row : kOutputTypes)
    if (row.type != expected++) return false;
  return true;
}
// Without this order FindOutputType would quietly return another type's row.
static_assert(RowsInValueOrder(), "each row of kOutputTypes sits at the place of its value");

}  // namespace

std::span<const OutputTypeInfo> OutputTypes() {
  return kOutputTypes;
}

const OutputTypeInfo* FindOutputType(int value) {
  // With nine rows, 0 to 8 pass; kOutputNone (-1) and 9 give null, which callers have to check
  // for.
  if (value < 0 || value >= static_cast<int>(std::size(kOutputTypes))) return nullptr;
  return &kOutputTypes[value];
}
