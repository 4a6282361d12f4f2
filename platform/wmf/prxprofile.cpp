// PRX profile text: <profile> with one <streamconfig> per stream; an audio stream's
// <wmmediatype><waveformatex .../> gives its codec, channels, rate and bit rate.

#include <limits>

#include <QString>
#include <QXmlStreamReader>

#include "platform/wmf/wmfobjects.h"

namespace wmf {

namespace {

// Attribute numbers are decimal; a "0x" prefix is taken as hexadecimal. A number that is there
// must be one and fit its field: one cut to fit would describe another stream than the text does.
class Numbers {
 public:
  explicit Numbers(const QXmlStreamAttributes& attrs) : attrs_(attrs) {}

  template <typename T>
  T Get(const char* name, quint64 fallback) {
    const QStringView v = attrs_.value(QLatin1String(name)).trimmed();
    if (v.isEmpty()) return static_cast<T>(fallback);
    bool ok = false;
    const quint64 value = v.startsWith(u"0x") || v.startsWith(u"0X") ? v.mid(2).toULongLong(&ok, 16)
                                                                     : v.toULongLong(&ok, 10);
    if (!ok || value > std::numeric_limits<T>::max()) {
      broken_ = true;
      return static_cast<T>(fallback);
    }
    return static_cast<T>(value);
  }

  bool Broken() const { return broken_; }

 private:
  const QXmlStreamAttributes& attrs_;
  bool broken_ = false;
};

std::u16string Text(const QXmlStreamAttributes& attrs, const char* name) {
  return attrs.value(QLatin1String(name)).toString().toStdU16String();
}

bool IsWmaRate(quint64 rate) {
  for (quint64 r : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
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
  QString text = QString::fromStdU16String(source);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QXmlStreamReader xml(text);

  auto data = std::make_shared<ProfileData>();
  std::vector<PendingStream> streams;
  PendingStream* current = nullptr;
  bool sawRoot = false;
  int depth = 0;

  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      const QStringView name = xml.name();
      const QXmlStreamAttributes attrs = xml.attributes();
      Numbers numbers(attrs);
      if (depth == 1) {
        if (name.compare(u"profile", Qt::CaseInsensitive) != 0) return nullptr;
        sawRoot = true;
        data->version = static_cast<WMT_VERSION>(numbers.Get<DWORD>("version", WMT_VER_9_0));
        data->name = Text(attrs, "name");
      } else if (depth == 2 && name.compare(u"streamconfig", Qt::CaseInsensitive) == 0) {
        PendingStream p;
        const auto major =
            GuidFromString(attrs.value(QLatin1String("majortype")).toString().toStdString());
        p.info.majorType = major.value_or(GUID_NULL);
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
      } else if (current && current->info.IsAudio() &&
                 name.compare(u"waveformatex", Qt::CaseInsensitive) == 0) {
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
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 2) current = nullptr;
      --depth;
    }
  }
  if (xml.hasError() || !sawRoot) return nullptr;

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
