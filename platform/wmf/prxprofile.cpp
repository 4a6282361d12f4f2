// PRX profile text: <profile> with one <streamconfig> per stream; an audio stream's
// <wmmediatype><waveformatex .../> gives its codec, channels, rate and bit rate.

#include <QString>
#include <QXmlStreamReader>

#include "platform/wmf/wmfobjects.h"

namespace wmf {

namespace {

// Attribute numbers are decimal; a "0x" prefix is taken as hexadecimal.
bool Number(const QXmlStreamAttributes& attrs, const char* name, quint64& out) {
  const QStringView v = attrs.value(QLatin1String(name)).trimmed();
  if (v.isEmpty()) return false;
  bool ok = false;
  if (v.startsWith(u"0x") || v.startsWith(u"0X")) {
    out = v.mid(2).toULongLong(&ok, 16);
  } else {
    out = v.toULongLong(&ok, 10);
  }
  return ok;
}

quint64 NumberOr(const QXmlStreamAttributes& attrs, const char* name, quint64 fallback) {
  quint64 v = 0;
  return Number(attrs, name, v) ? v : fallback;
}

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
      if (depth == 1) {
        if (name.compare(u"profile", Qt::CaseInsensitive) != 0) return nullptr;
        sawRoot = true;
        data->version = static_cast<WMT_VERSION>(NumberOr(attrs, "version", WMT_VER_9_0));
        data->name = Text(attrs, "name");
      } else if (depth == 2 && name.compare(u"streamconfig", Qt::CaseInsensitive) == 0) {
        PendingStream p;
        const auto major =
            GuidFromString(attrs.value(QLatin1String("majortype")).toString().toStdString());
        p.info.majorType = major.value_or(GUID_NULL);
        p.info.number = static_cast<WORD>(NumberOr(attrs, "streamnumber", streams.size() + 1));
        p.info.name = Text(attrs, "streamname");
        p.info.inputName = Text(attrs, "inputname");
        p.info.bitrate = static_cast<DWORD>(NumberOr(attrs, "bitrate", 0));
        if (NumberOr(attrs, "vbrenabled", 0) != 0) {
          // A quality target runs in one pass; a bit-rate target (peak-constrained or not) needs
          // the preprocessing pass.
          p.info.vbr =
              NumberOr(attrs, "vbrquality", 0) != 0 ? VbrMode::kQuality : VbrMode::kBitrate;
        }
        streams.push_back(std::move(p));
        current = &streams.back();
      } else if (current && current->info.IsAudio() &&
                 name.compare(u"waveformatex", Qt::CaseInsensitive) == 0) {
        StreamInfo& s = current->info;
        s.formatTag = static_cast<WORD>(NumberOr(attrs, "wFormatTag", 0));
        s.channels = static_cast<WORD>(NumberOr(attrs, "nChannels", 0));
        s.rate = static_cast<DWORD>(NumberOr(attrs, "nSamplesPerSec", 0));
        const quint64 avgBytes = NumberOr(attrs, "nAvgBytesPerSec", 0);
        if (avgBytes > 0 && avgBytes < 0x10000000) s.bitrate = static_cast<DWORD>(avgBytes * 8);
        current->haveWaveFormat = true;
      }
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
