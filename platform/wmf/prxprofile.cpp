// PRX profile text: <profile> with one <streamconfig> per stream; an audio stream's
// <wmmediatype><waveformatex .../> gives its codec, channels, rate and bit rate.

#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/mbstring.h"
#include "platform/wmf/wmfobjects.h"

namespace wmf {

namespace {

struct TextReaderFree {
  void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using TextReaderPtr = std::unique_ptr<xmlTextReader, TextReaderFree>;

// The text is read as it is: nothing fetched, no entity of a document type replaced or loaded
// (a document type is refused anyway), and the encoding is the one given, whatever the text's
// declaration says, since the text was UTF-16 and has been converted here.
constexpr int kReaderOptions =
    XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// UTF-8 form of UTF-16 text; nothing when a surrogate is unpaired, which no text file holds.
std::optional<std::string> Utf8Text(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return std::nullopt;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The attributes of the element the reader stands on, by their names as written.
class Attributes {
 public:
  explicit Attributes(xmlTextReaderPtr reader) {
    for (int at = xmlTextReaderMoveToFirstAttribute(reader); at == 1;
         at = xmlTextReaderMoveToNextAttribute(reader)) {
      values_.emplace_back(View(xmlTextReaderConstName(reader)),
                           View(xmlTextReaderConstValue(reader)));
    }
    xmlTextReaderMoveToElement(reader);
  }

  std::string_view Value(std::string_view name) const {
    for (const auto& [n, v] : values_) {
      if (n == name) return v;
    }
    return {};
  }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// Attribute numbers are decimal; a "0x" prefix is taken as hexadecimal. A number that is there
// must be one and fit its field: one cut to fit would describe another stream than the text does.
class Numbers {
 public:
  explicit Numbers(const Attributes& attrs) : attrs_(attrs) {}

  template <typename T>
  T Get(const char* name, std::uint64_t fallback) {
    std::string_view v = attrs_.Value(name);
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    v.remove_prefix(std::min(v.size(), v.find_first_not_of(kBlanks)));
    v.remove_suffix(v.size() - (v.find_last_not_of(kBlanks) + 1));
    if (v.empty()) return static_cast<T>(fallback);
    int base = 10;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
      v.remove_prefix(2);
      base = 16;
    } else if (v.size() > 1 && v[0] == '+') {
      v.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value, base);
    if (error != std::errc() || end != v.data() + v.size() ||
        value > std::numeric_limits<T>::max()) {
      broken_ = true;
      return static_cast<T>(fallback);
    }
    return static_cast<T>(value);
  }

  bool Broken() const { return broken_; }

 private:
  const Attributes& attrs_;
  bool broken_ = false;
};

std::u16string Text(const Attributes& attrs, const char* name) {
  return Utf8ToUtf16(attrs.Value(name));
}

bool IsWmaRate(DWORD rate) {
  for (DWORD r : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
    if (rate == r) return true;
  }
  return false;
}

struct PendingStream {
  StreamInfo info;
  bool haveWaveFormat = false;
};

// The encoders take WMA versions 1 and 2, mono or stereo, at the codec's rates.
bool Encodable(const PendingStream& p) {
  const StreamInfo& s = p.info;
  return p.haveWaveFormat &&
         (s.formatTag == WAVE_FORMAT_MSAUDIO1 || s.formatTag == WAVE_FORMAT_WMAUDIO2) &&
         (s.channels == 1 || s.channels == 2) && IsWmaRate(s.rate) && s.bitrate > 0;
}

}  // namespace

std::shared_ptr<const ProfileData> ParseProfileXml(const std::u16string& source) {
  if (source.size() * sizeof(char16_t) > kMaxProfileBytes) return nullptr;
  std::u16string_view text = source;
  if (!text.empty() && text.front() == u'\xFEFF') text.remove_prefix(1);
  const std::optional<std::string> utf8 = Utf8Text(text);
  if (!utf8 || utf8->empty()) return nullptr;

  // The library sets up its tables once, before any thread parses.
  static std::once_flag initialised;
  std::call_once(initialised, xmlInitParser);
  TextReaderPtr reader(xmlReaderForMemory(utf8->data(), static_cast<int>(utf8->size()), nullptr,
                                          "UTF-8", kReaderOptions));
  if (!reader) return nullptr;
  // Some faults (an undeclared namespace prefix) leave the reader going: they refuse the text too.
  bool faulty = false;
  xmlTextReaderSetStructuredErrorHandler(
      reader.get(),
      [](void* flag, auto* error) {
        if (error != nullptr && error->level >= XML_ERR_ERROR) *static_cast<bool*>(flag) = true;
      },
      &faulty);

  auto data = std::make_shared<ProfileData>();
  std::vector<PendingStream> streams;
  PendingStream* current = nullptr;
  bool sawRoot = false;
  int depth = 0;
  const auto endElement = [&] {
    if (depth == 2) current = nullptr;
    --depth;
  };

  int status = 0;
  while ((status = xmlTextReaderRead(reader.get())) == 1 && !faulty) {
    const int type = xmlTextReaderNodeType(reader.get());
    // A profile has no document type; one could only bring entities in.
    if (type == XML_READER_TYPE_DOCUMENT_TYPE) return nullptr;
    if (type == XML_READER_TYPE_END_ELEMENT) endElement();
    if (type != XML_READER_TYPE_ELEMENT) continue;
    ++depth;
    const bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
    const std::string_view name = View(xmlTextReaderConstLocalName(reader.get()));
    const Attributes attrs(reader.get());
    Numbers numbers(attrs);
    if (depth == 1) {
      if (!EqualsNoCase(name, "profile")) return nullptr;
      sawRoot = true;
      data->version = static_cast<WMT_VERSION>(numbers.Get<DWORD>("version", WMT_VER_9_0));
      data->name = Text(attrs, "name");
    } else if (depth == 2 && EqualsNoCase(name, "streamconfig")) {
      PendingStream p;
      p.info.majorType = GuidFromString(attrs.Value("majortype")).value_or(GUID_NULL);
      p.info.number = numbers.Get<WORD>("streamnumber", streams.size() + 1);
      p.info.name = Text(attrs, "streamname");
      p.info.inputName = Text(attrs, "inputname");
      p.info.bitrate = numbers.Get<DWORD>("bitrate", 0);
      const DWORD vbrQuality = numbers.Get<DWORD>("vbrquality", 0);
      if (numbers.Get<DWORD>("vbrenabled", 0) != 0) {
        // A quality target runs in one pass; a bit-rate target (peak-constrained or not) needs
        // the preprocessing pass.
        p.info.vbr = vbrQuality != 0 ? VbrMode::kQuality : VbrMode::kBitrate;
      }
      streams.push_back(std::move(p));
      current = &streams.back();
    } else if (current && current->info.IsAudio() && EqualsNoCase(name, "waveformatex")) {
      StreamInfo& s = current->info;
      s.formatTag = numbers.Get<WORD>("wFormatTag", 0);
      s.channels = numbers.Get<WORD>("nChannels", 0);
      s.rate = numbers.Get<DWORD>("nSamplesPerSec", 0);
      const DWORD avgBytes = numbers.Get<DWORD>("nAvgBytesPerSec", 0);
      if (avgBytes > 0 && avgBytes < 0x10000000) s.bitrate = avgBytes * 8;
      // Not used here, but part of the same record: they must fit it as well.
      numbers.Get<WORD>("nBlockAlign", 0);
      numbers.Get<WORD>("wBitsPerSample", 0);
      numbers.Get<WORD>("cbSize", 0);
      current->haveWaveFormat = true;
    }
    if (numbers.Broken()) return nullptr;
    if (empty) endElement();
  }
  if (status != 0 || faulty || !sawRoot) return nullptr;

  int audioStreams = 0;
  for (PendingStream& p : streams) {
    if (p.info.IsAudio()) {
      // One audio stream is what the writer encodes; several (one per audience) are refused.
      if (++audioStreams > 1 || !Encodable(p)) return nullptr;
    } else if (p.info.majorType != MEDIATYPE_Video) {
      return nullptr;
    }
    data->streams.push_back(std::move(p.info));
  }
  if (audioStreams == 0) return nullptr;
  return data;
}

}  // namespace wmf
