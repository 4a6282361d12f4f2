// The writer: one input per profile stream; audio inputs take PCM of any rate, width and channel
// count and are encoded to the profile's format as the samples arrive.

#include <cstring>
#include <vector>

#include "foundation/mbstring.h"
#include "platform/wmf/asfaudiofile.h"
#include "platform/wmf/wmfobjects.h"

namespace wmf {

namespace {

// Media times count in 100-nanosecond units, ten million to the second.
constexpr QWORD kUnitsPerSecond = 10'000'000;

// Frames of a rate that lie before a time in 100-nanosecond units, without overflow.
std::uint64_t FramesAt(QWORD time, DWORD rate) {
  // Whole seconds and the remainder are scaled apart, because time * rate as one product could
  // pass 64 bits for late times. The result rounds down: 15,000,000 units at 44100 Hz give 1 *
  // 44100 + 5,000,000 * 44100 / 10,000,000 = 66150 frames.
  return time / kUnitsPerSecond * rate + time % kUnitsPerSecond * rate / kUnitsPerSecond;
}

// The capacity is fixed at construction and the used length moves within it. bytes_ is never
// resized, so a pointer from GetBuffer holds for the object's life.
class NssBuffer final : public CUnknown, public INSSBuffer {
 public:
  // A new buffer counts as full, so one that is filled only in part needs SetLength before it is
  // written.
  explicit NssBuffer(DWORD size) : CUnknown("NssBuffer"), bytes_(size), length_(size) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    return AnswerQueryInterface(iid, object,
                                {{{IID_IUnknown, IID_INSSBuffer}, static_cast<INSSBuffer*>(this)}});
  }
  HRESULT GetLength(DWORD* length) override {
    if (!length) return E_POINTER;
    *length = length_;
    return S_OK;
  }
  HRESULT SetLength(DWORD length) override {
    if (length > bytes_.size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
  }
  HRESULT GetMaxLength(DWORD* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<DWORD>(bytes_.size());
    return S_OK;
  }
  HRESULT GetBuffer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = bytes_.data();
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    if (!buffer || !length) return E_POINTER;
    *buffer = bytes_.data();
    *length = length_;
    return S_OK;
  }

 private:
  std::vector<BYTE> bytes_;
  DWORD length_;
};

// Holds its own type, so SetMediaType changes this object alone. The writer's input takes the
// change when the object is passed to SetInputProps, which is also where the type is checked.
class InputMediaProps final : public CUnknown, public IWMInputMediaProps {
 public:
  InputMediaProps(const MediaTypeCopy& type, std::u16string name)
      : CUnknown("InputMediaProps"), type_(type), name_(std::move(name)) {}
  const MediaTypeCopy& Type() const { return type_; }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    return AnswerQueryInterface(iid, object,
                                {{{IID_IUnknown, IID_IWMMediaProps, IID_IWMInputMediaProps},
                                  static_cast<IWMInputMediaProps*>(this)}});
  }
  HRESULT GetType(GUID* type) override {
    if (!type) return E_POINTER;
    *type = type_.Type().majortype;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    return type_.CopyOut(type, size);
  }
  HRESULT SetMediaType(WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    type_.Assign(*type);
    return S_OK;
  }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override {
    return CopyOutText(name_, name, length);
  }

 private:
  MediaTypeCopy type_;
  std::u16string name_;
};

// The PCM record of an audio input type, when the type is one the writer takes.
bool PcmInputFormat(const WM_MEDIA_TYPE& t, WAVEFORMATEX& wf) {
  if (t.majortype != MEDIATYPE_Audio || t.subtype != WMMEDIASUBTYPE_PCM ||
      t.formattype != WMFORMAT_WaveFormatEx || !t.pbFormat || t.cbFormat < 16) {
    return false;
  }
  wf = WAVEFORMATEX{};
  // A 16-byte PCM record ends before cbSize, so a format shorter than the full structure is copied
  // as 16 bytes over the zeroed record and cbSize stays 0.
  std::memcpy(&wf, t.pbFormat, t.cbFormat < sizeof wf ? 16 : sizeof wf);
  const unsigned bits = wf.wBitsPerSample;
  // The block size must agree with the other fields: 2 channels of 16 bits need 2 * 16 / 8 = 4. It
  // is therefore at least 1 in an accepted format, and PreprocessSample relies on that when it
  // divides by it.
  return wf.wFormatTag == WAVE_FORMAT_PCM && wf.nChannels >= 1 && wf.nChannels <= 8 &&
         wf.nSamplesPerSec >= 1000 && wf.nSamplesPerSec <= 384000 &&
         (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
         wf.nBlockAlign == wf.nChannels * bits / 8;
}

bool VideoInputFormatValid(const WM_MEDIA_TYPE& t) {
  if (t.majortype != MEDIATYPE_Video || t.formattype != WMFORMAT_VideoInfo || !t.pbFormat ||
      t.cbFormat < sizeof(VIDEOINFOHEADER)) {
    return false;
  }
  VIDEOINFOHEADER vih;
  // Copied out because pbFormat is a byte pointer with no promise of alignment for the structure.
  std::memcpy(&vih, t.pbFormat, sizeof vih);
  // The height may be negative, which marks a picture stored top row first.
  return vih.bmiHeader.biWidth > 0 && vih.bmiHeader.biHeight != 0 && vih.bmiHeader.biBitCount > 0;
}

// SetProfile builds the inputs, SetInputProps and SetOutputFilename adjust them, and BeginWriting
// fixes each input's format and opens its file. Preprocessing passes come next, then WriteSample,
// then EndWriting. While writing_ is set, the profile, the name and the input types can't change,
// since the open files were made from them.
class Writer final : public CUnknown, public IWMWriter, public IWMWriterPreprocess {
 public:
  Writer() : CUnknown("Writer") {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    return AnswerQueryInterface(
        iid, object,
        {{{IID_IUnknown, IID_IWMWriter}, static_cast<IWMWriter*>(this)},
         {{IID_IWMWriterPreprocess}, static_cast<IWMWriterPreprocess*>(this)}});
  }

  // ---- IWMWriter ----
  HRESULT SetProfile(IWMProfile* profile) override {
    if (writing_) return NS_E_INVALID_REQUEST;
    if (!profile) return E_POINTER;
    // The streams are read through Data(), which is a method of Profile and not of the COM
    // interface, so another implementation of IWMProfile is refused.
    auto* own = dynamic_cast<Profile*>(profile);
    if (!own) return E_INVALIDARG;
    profile_ = ComPtr<Profile>(own);
    // A new profile drops the types and pass counts set for the previous one, so it has to be set
    // before them.
    inputs_.clear();
    for (const StreamInfo& s : own->Data().streams) {
      Input in;
      in.stream = s;
      in.type = DefaultInputType(s);
      inputs_.push_back(std::move(in));
    }
    return S_OK;
  }

  HRESULT SetOutputFilename(const WCHAR* filename) override {
    if (writing_) return NS_E_INVALID_REQUEST;
    if (!filename) return E_POINTER;
    // An empty path_ means "not set" to BeginWriting, so an empty name is refused here.
    if (!*filename) return E_INVALIDARG;
    path_ = Utf16ToUtf8(filename);
    return S_OK;
  }

  HRESULT GetInputCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(inputs_.size());
    return S_OK;
  }

  HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override {
    if (!props) return E_POINTER;
    *props = nullptr;
    if (input >= inputs_.size()) return E_INVALIDARG;
    return HandOut(new InputMediaProps(inputs_[input].type, inputs_[input].stream.inputName),
                   props);
  }

  HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override {
    if (writing_) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return E_INVALIDARG;
    // A null pointer also ends up here: the cast yields null and the call returns E_INVALIDARG.
    auto* own = dynamic_cast<InputMediaProps*>(props);
    if (!own) return E_INVALIDARG;
    const WM_MEDIA_TYPE& t = own->Type().Type();
    if (inputs_[input].stream.IsAudio()) {
      WAVEFORMATEX wf;
      if (!PcmInputFormat(t, wf)) return NS_E_INVALID_INPUT_FORMAT;
    } else if (!VideoInputFormatValid(t)) {
      return NS_E_INVALID_INPUT_FORMAT;
    }
    inputs_[input].type = own->Type();
    return S_OK;
  }

  HRESULT BeginWriting() override {
    if (writing_ || !profile_ || path_.empty()) return NS_E_INVALID_REQUEST;
    // Only audio streams have an encoder here.
    for (const Input& in : inputs_) {
      // All inputs are looked at before the next loop starts, so a profile with a video stream
      // fails before a file is opened.
      if (!in.stream.IsAudio()) return E_NOTIMPL;
    }
    for (Input& in : inputs_) {
      WAVEFORMATEX wf;
      // Parsed again even after SetInputProps, because an input may still have the default type,
      // which has not been through that check, and because wf is needed below.
      if (!PcmInputFormat(in.type.Type(), wf)) return NS_E_INVALID_INPUT_FORMAT;
      AsfAudioFile::Params p{path_,          in.stream.formatTag,        in.stream.channels,
                             in.stream.rate, in.stream.EncodedBitrate(), wf};
      auto file = std::make_unique<AsfAudioFile>();
      const HRESULT hr = file->Open(p);
      if (FAILED(hr)) return hr;
      in.file = std::move(file);
      in.format = wf;
      // passesWanted keeps its value, as SetNumPreprocessingPasses may be called before writing
      // begins.
      in.passesDone = 0;
      in.inPass = false;
      in.sampleWritten = false;
    }
    writing_ = true;
    return S_OK;
  }

  HRESULT EndWriting() override {
    // Nothing begun, nothing to end: a writer whose BeginWriting failed closes cleanly.
    if (!writing_) return S_OK;
    // Cleared before the files are finished, so the writer can be set up again even when one of
    // them fails.
    writing_ = false;
    HRESULT result = S_OK;
    for (Input& in : inputs_) {
      if (in.file) {
        const HRESULT hr = in.file->Finish();
        // The first failure is the one reported, but the loop goes on so that the remaining files
        // are finished and released too.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        in.file.reset();
      }
      in.inPass = false;
    }
    return result;
  }

  HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override {
    if (!sample) return E_POINTER;
    return HandOut(new NssBuffer(size), sample);
  }

  HRESULT WriteSample(DWORD input, QWORD sampleTime, DWORD, INSSBuffer* sample) override {
    if (!writing_) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return E_INVALIDARG;
    if (!sample) return E_POINTER;
    Input& in = inputs_[input];
    if (in.inPass) return NS_E_INVALID_REQUEST;
    // A stream of this mode takes samples only after a completed preprocessing pass.
    if (in.stream.vbr == VbrMode::kBitrate && in.passesDone == 0) return NS_E_INVALID_NUM_PASSES;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    HRESULT hr = sample->GetBufferAndLength(&bytes, &length);
    if (FAILED(hr)) return hr;
    // Set before the write, so that even a failed one rules out further passes on this input.
    in.sampleWritten = true;
    // The sample goes where its time puts it; a gap becomes silence.
    const std::uint64_t at = FramesAt(sampleTime, in.format.nSamplesPerSec);
    const std::uint64_t written = in.file->FramesIn();
    // A sample timed at or before the end of the written frames is simply appended. Times cut to
    // whole units therefore open no false gaps: frame 1 at 44100 Hz, stamped 226, gives FramesAt 0
    // against 1 written. With 2205 frames written, a sample at 1,000,000 units belongs at frame
    // 4410 and gets 2205 frames of silence before it.
    if (at > written) {
      hr = in.file->WriteSilence(at - written);
      if (FAILED(hr)) return hr;
    }
    return in.file->Write(bytes, length);
  }

  // Passes nothing on to the files; the result only tells whether writing is under way.
  HRESULT Flush() override { return writing_ ? S_OK : NS_E_INVALID_REQUEST; }

  // ---- IWMWriterPreprocess ----
  // The encoders have a constant bit rate, so the pass has nothing to tune: it checks the
  // samples and measures the input's length; the file gets the profile's average bit rate.
  HRESULT GetMaxPreprocessingPasses(DWORD input, DWORD, DWORD* passes) override {
    if (!passes) return E_POINTER;
    if (!profile_) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return E_INVALIDARG;
    *passes = MaxPasses(inputs_[input]);
    return S_OK;
  }

  HRESULT SetNumPreprocessingPasses(DWORD input, DWORD, DWORD passes) override {
    if (!profile_) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return E_INVALIDARG;
    Input& in = inputs_[input];
    // For an input without a two-pass mode the limit is 0, so 0 is the one count it accepts. An
    // input that needs a pass also accepts 0, but WriteSample then refuses its samples.
    if (passes > MaxPasses(in)) return E_INVALIDARG;
    if (in.inPass || in.sampleWritten) return NS_E_INVALID_REQUEST;
    in.passesWanted = passes;
    // Setting the count again discards a finished pass, which then has to be repeated.
    in.passesDone = 0;
    return S_OK;
  }

  HRESULT BeginPreprocessingPass(DWORD input, DWORD) override {
    if (!writing_) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return E_INVALIDARG;
    Input& in = inputs_[input];
    // passesWanted starts at 0, so a pass is refused until SetNumPreprocessingPasses has asked for
    // one.
    if (in.inPass || in.sampleWritten || in.passesDone >= in.passesWanted) {
      return NS_E_INVALID_REQUEST;
    }
    in.inPass = true;
    in.passFrames = 0;
    return S_OK;
  }

  HRESULT PreprocessSample(DWORD input, QWORD sampleTime, DWORD, INSSBuffer* sample) override {
    if (!writing_) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return E_INVALIDARG;
    if (!sample) return E_POINTER;
    Input& in = inputs_[input];
    if (!in.inPass) return NS_E_INVALID_REQUEST;
    DWORD length = 0;
    const HRESULT hr = sample->GetLength(&length);
    if (FAILED(hr)) return hr;
    // The end is the start frame plus the whole frames in the buffer: 8820 bytes of 4-byte frames
    // at 5,000,000 units and 44100 Hz end at 22050 + 2205 = 24255.
    const std::uint64_t end =
        FramesAt(sampleTime, in.format.nSamplesPerSec) + length / in.format.nBlockAlign;
    if (end > in.passFrames) in.passFrames = end;
    return S_OK;
  }

  HRESULT EndPreprocessingPass(DWORD input, DWORD) override {
    if (input >= inputs_.size()) return E_INVALIDARG;
    Input& in = inputs_[input];
    // writing_ needs no test here: EndWriting clears inPass, so a pass left open at that point
    // can't be ended later.
    if (!in.inPass) return NS_E_INVALID_REQUEST;
    in.inPass = false;
    ++in.passesDone;
    return S_OK;
  }

 private:
  // The state of one profile stream; its place in inputs_ is the input number callers pass.
  struct Input {
    StreamInfo stream;
    MediaTypeCopy type;
    WAVEFORMATEX format{};  // the PCM the input takes, fixed by BeginWriting
    DWORD passesWanted = 0;
    DWORD passesDone = 0;
    bool inPass = false;
    bool sampleWritten = false;
    std::uint64_t passFrames = 0;  // the length the preprocessing pass saw
    std::unique_ptr<AsfAudioFile> file;
  };

  static DWORD MaxPasses(const Input& in) {
    return in.stream.IsAudio() && in.stream.vbr == VbrMode::kBitrate ? 1 : 0;
  }

  ComPtr<Profile> profile_;
  std::vector<Input> inputs_;
  std::string path_;
  // Set only once every input's file is open, so WriteSample can use in.file without a null check.
  bool writing_ = false;
};

}  // namespace

HRESULT WMCreateWriter(IUnknown* reserved, IWMWriter** writer) {
  if (!writer) return E_POINTER;
  *writer = nullptr;
  // The reserved argument must be null; *writer is already null by then, so a refused call leaves
  // no stale pointer.
  if (reserved) return E_INVALIDARG;
  return HandOut(new Writer, writer);
}

}  // namespace wmf
