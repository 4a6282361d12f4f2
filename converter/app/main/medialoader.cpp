// The window program's side of the media library: the decoder, the encoders, the codec
// manager's chooser and the profile count come from libWavroMedia.so, which a background thread
// loads as soon as the program starts. A caller that needs it earlier waits for the load.

#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "converter/app/media/wavromedia.h"
#include "converter/control/cprogramparts.h"
#include "converter/encoding/systemprofilecount.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "platform/win/winbase.h"

// The loaded media library, for the program's whole run (a global, so that it stays reachable).
extern HMODULE g_hWavroMedia;
HMODULE g_hWavroMedia = nullptr;

namespace {

struct Media {
  HMODULE module = nullptr;
  WavroMakeProgramPartsProc makeParts = nullptr;
  WavroChooseFormatProc chooseFormat = nullptr;
  WavroSystemProfileCountProc profileCount = nullptr;
};

Media Load() {
  Media media;
  // Kept for the program's whole run and never unloaded: what the media libraries keep for
  // themselves stays theirs to the end.
  g_hWavroMedia = media.module = LoadLibraryA(kWavroMediaLibrary);
  if (media.module == nullptr) return media;
  media.makeParts = reinterpret_cast<WavroMakeProgramPartsProc>(
      GetProcAddress(media.module, kMakeProgramPartsEntry));
  media.chooseFormat =
      reinterpret_cast<WavroChooseFormatProc>(GetProcAddress(media.module, kChooseFormatEntry));
  media.profileCount = reinterpret_cast<WavroSystemProfileCountProc>(
      GetProcAddress(media.module, kSystemProfileCountEntry));
  return media;
}

std::shared_future<Media>& Loading() {
  static std::shared_future<Media> loading = std::async(std::launch::async, Load).share();
  return loading;
}

// Loading takes the dynamic loader's lock for as long as it runs, which would hold up the Qt
// plug-ins the window needs; so it starts once the first window has been painted.
class StartAfterFirstPaint : public QObject {
 public:
  StartAfterFirstPaint() : QObject(qApp) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      qApp->removeEventFilter(this);
      QTimer::singleShot(0, qApp, [] { Loading(); });
      deleteLater();
    }
    return false;
  }
};

const Media& Get() {
  return Loading().get();
}

// The library's parts for one job, made when a conversion first needs them and gone with the
// last of the job's stand-ins, as the job's own parts would be.
class LazyParts {
 public:
  CConversionParts& Get() {
    if (!m_made) {
      m_made = true;
      if (::Get().makeParts != nullptr) ::Get().makeParts(&m_parts);
    }
    return m_parts;
  }

 private:
  bool m_made = false;
  CConversionParts m_parts;
};

// Stand-ins the window's job holds from the start; each hands its calls to the library's part.
class LazyPart {
 public:
  explicit LazyPart(std::shared_ptr<LazyParts> parts) : m_parts(std::move(parts)) {}

 protected:
  CConversionParts& Parts() const { return m_parts->Get(); }

 private:
  std::shared_ptr<LazyParts> m_parts;
};

class LazyWavWriter : public IWavWriter, LazyPart {
 public:
  using LazyPart::LazyPart;
  void SetSourceFormat(const WAVEFORMATEX* f) override {
    if (Ready()) Real().SetSourceFormat(f);
  }
  void SetTargetFormat(const WAVEFORMATEX* f) override {
    if (Ready()) Real().SetTargetFormat(f);
  }
  bool ChooseFormat(HWND owner, CEncoderUI& ui) override {
    return Ready() && Real().ChooseFormat(owner, ui);
  }
  const WAVEFORMATEX* FileFormat() override { return Ready() ? Real().FileFormat() : nullptr; }
  bool OpenWrite(const std::string& path) override { return Ready() && Real().OpenWrite(path); }
  int Write(const BYTE* data, int bytes) override {
    return Ready() ? Real().Write(data, bytes) : -1;
  }
  int Close() override { return Ready() ? Real().Close() : 0; }

 private:
  bool Ready() const { return Parts().wavWriter != nullptr; }
  IWavWriter& Real() const { return *Parts().wavWriter; }
};

class LazyMp3Encoder : public IMp3Encoder, LazyPart {
 public:
  using LazyPart::LazyPart;
  int Start(const WAVEFORMATEX* format, const std::string& path, int wavContainer,
            const CAudioInfo& settings, CEncoderUI& ui) override {
    return Ready() ? Real().Start(format, path, wavContainer, settings, ui) : -2;
  }
  int Write(const BYTE* data, int bytes) override {
    return Ready() ? Real().Write(data, bytes) : 901;
  }
  int Finish() override { return Ready() ? Real().Finish() : 0; }

 private:
  bool Ready() const { return Parts().mp3Encoder != nullptr; }
  IMp3Encoder& Real() const { return *Parts().mp3Encoder; }
};

class LazyWmaWriter : public IWmaWriter, LazyPart {
 public:
  using LazyPart::LazyPart;
  void SetTwoPass(int twoPass) override {
    if (Ready()) Real().SetTwoPass(twoPass);
  }
  int LoadProfileFile(const std::string& path) override {
    m_used = true;
    return Ready() ? Real().LoadProfileFile(path) : 3004;
  }
  int LoadSystemProfile(int kind, int wma4Index, int wma7Index, int wma8Index) override {
    m_used = true;
    return Ready() ? Real().LoadSystemProfile(kind, wma4Index, wma7Index, wma8Index) : 3001;
  }
  int Open(const std::string& path, DWORD rate, int channels, int bits) override {
    return Ready() ? Real().Open(path, rate, channels, bits) : 3002;
  }
  // The progress display asks this of every conversion: no load for a writer never used.
  bool IsTwoPass() override { return m_used && Ready() && Real().IsTwoPass(); }
  int WriteAudio(const BYTE* data, int bytes) override {
    return Ready() ? Real().WriteAudio(data, bytes) : 809;
  }
  int EndPass() override { return Ready() ? Real().EndPass() : 813; }
  int Close() override { return m_used && Ready() ? Real().Close() : 0; }

 private:
  bool Ready() const { return Parts().wmaWriter != nullptr; }
  IWmaWriter& Real() const { return *Parts().wmaWriter; }

  bool m_used = false;
};

}  // namespace

CConversionParts MakeProgramParts() {
  if (qApp != nullptr)
    new StartAfterFirstPaint;
  else
    Loading();
  auto lazy = std::make_shared<LazyParts>();
  CConversionParts parts;
  parts.makeDecoder = [lazy]() -> std::unique_ptr<CDecAudio> {
    return lazy->Get().makeDecoder ? lazy->Get().makeDecoder() : nullptr;
  };
  parts.wavWriter = std::make_unique<LazyWavWriter>(lazy);
  parts.mp3Encoder = std::make_unique<LazyMp3Encoder>(lazy);
  parts.wmaWriter = std::make_unique<LazyWmaWriter>(lazy);
  return parts;
}

namespace wavro::acm {

MMRESULT ChooseFormatInDialog(ACMFORMATCHOOSEA& afc) {
  return Get().chooseFormat != nullptr ? Get().chooseFormat(&afc) : MMSYSERR_ERROR;
}

}  // namespace wavro::acm

int SystemProfileCount(DWORD version) {
  return Get().profileCount != nullptr ? Get().profileCount(version) : 0;
}
