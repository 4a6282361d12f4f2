// The window program's side of the media library: the decoder, the encoders, the codec
// manager's chooser and the profile count come from libWavroMedia.so, which a background thread
// loads as soon as the program starts. A caller that needs it earlier waits for the load.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include "converter/app/main/medialoader.h"
#include "converter/app/media/wavromedia.h"
#include "converter/control/cprogramparts.h"
#include "converter/encoding/systemprofilecount.h"
#include "foundation/errornumbers.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "platform/win/diaglog.h"
#include "platform/win/winbase.h"

// The loaded media library, for the program's whole run (a global, so that it stays reachable).
extern HMODULE g_hWavroMedia;
HMODULE g_hWavroMedia = nullptr;

namespace {

std::function<void(const std::string&)>& LoadedHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

struct Media {
  HMODULE module = nullptr;
  std::string error;  // why the library did not load
  WavroMakeProgramPartsProc makeParts = nullptr;
  WavroChooseFormatProc chooseFormat = nullptr;
  WavroSystemProfileCountProc profileCount = nullptr;
};

Media Load() {
  Media media;
  // Kept for the program's whole run and never unloaded: what the media libraries keep for
  // themselves stays theirs to the end.
  g_hWavroMedia = media.module = LoadLibraryA(kWavroMediaLibrary);
  if (media.module == nullptr) media.error = LastLoadLibraryError();
  // The program hears of the outcome on its own thread.
  if (LoadedHandler() && qApp != nullptr) {
    QMetaObject::invokeMethod(
        qApp, [error = media.error] { LoadedHandler()(error); }, Qt::QueuedConnection);
  }
  if (media.module == nullptr) return media;
  media.makeParts = reinterpret_cast<WavroMakeProgramPartsProc>(
      GetProcAddress(media.module, kMakeProgramPartsEntry));
  media.chooseFormat =
      reinterpret_cast<WavroChooseFormatProc>(GetProcAddress(media.module, kChooseFormatEntry));
  media.profileCount = reinterpret_cast<WavroSystemProfileCountProc>(
      GetProcAddress(media.module, kSystemProfileCountEntry));
  // One log for the process: what the decoder and the encoders in the library know of a failure
  // goes where the program's own lines go.
  if (auto setDiagnostics = reinterpret_cast<WavroSetDiagnosticsProc>(
          GetProcAddress(media.module, kSetDiagnosticsEntry)))
    setDiagnostics([](const char* line) { wavro::diag::Error(line); });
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

// A family's encoder, as the library makes it.
class LazyEncoder : public CJobEncoder, LazyPart {
 public:
  LazyEncoder(std::shared_ptr<LazyParts> parts, EncoderFamily family)
      : LazyPart(std::move(parts)), m_family(family) {}

  // The library is loaded by the time a conversion has a decoder, which comes before any of
  // these: without the library the conversion fails there.
  bool StartsRunBeforeOpen() const override { return Ready() && Real().StartsRunBeforeOpen(); }
  int AskFirst(CEncoderOpening& opening) override { return Ready() ? Real().AskFirst(opening) : 0; }
  int Open(CEncoderOpening& opening) override {
    return Ready() ? Real().Open(opening) : kErrorCannotCreateOutput;
  }
  int Write(const BYTE* data, int bytes) override {
    return Ready() ? Real().Write(data, bytes) : kErrorWriteFailed;
  }
  int EndPass(bool& again) override {
    if (Ready()) return Real().EndPass(again);
    again = false;
    return 0;
  }
  int Close() override { return Ready() ? Real().Close() : 0; }
  bool IsFirstOfTwoPasses() override { return Ready() && Real().IsFirstOfTwoPasses(); }

 private:
  CJobEncoder* Find() const {
    const auto found = Parts().encoders.find(m_family);
    return found != Parts().encoders.end() ? found->second.get() : nullptr;
  }
  bool Ready() const { return Find() != nullptr; }
  CJobEncoder& Real() const { return *Find(); }

  EncoderFamily m_family;
};

}  // namespace

void SetMediaLibraryLoadedHandler(std::function<void(const std::string& failure)> handler) {
  LoadedHandler() = std::move(handler);
}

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
  parts.makeSourceDecoder = [lazy]() -> std::unique_ptr<CDecAudio> {
    return lazy->Get().makeSourceDecoder ? lazy->Get().makeSourceDecoder() : nullptr;
  };
  parts.shareInput = [lazy]() -> std::shared_ptr<void> {
    return lazy->Get().shareInput ? lazy->Get().shareInput() : nullptr;
  };
  // The tag step reads and writes with FFmpeg and TagLib: it comes with the media library too.
  parts.tagStep = [lazy](const std::string& input, const std::string& written, int type, int volume,
                         const CTagStep::Adjust& adjust) {
    return lazy->Get().tagStep ? lazy->Get().tagStep(input, written, type, volume, adjust)
                               : CTagStep::Result{};
  };
  for (const OutputTypeInfo& row : OutputTypes()) {
    if (parts.encoders.count(row.family) == 0)
      parts.encoders[row.family] = std::make_unique<LazyEncoder>(lazy, row.family);
  }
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
