/*
 * Drives a Windows Media writer through one output file: a profile is loaded first, Open builds
 * the writer from it and describes the inputs, samples follow, and Close ends the file. Open calls
 * the virtual steps CreateWriter, SetupVideoInput, SetupAudioInput and BeginPass, so a derived
 * class can replace a step and keep the order. Two-pass encoding must be switched on before Open;
 * until EndPass the video frames go to the preprocessor, afterwards to the writer itself. Loading
 * a profile and a successful Close both release the interfaces held, so the next file needs its
 * profile loaded anew.
 */
#include "converter/encoding/cencwmv.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/cstringcharw.h"
#include "common/filefunctions.h"
#include "foundation/cmembuffbase.h"
#include "foundation/errornumbers.h"
#include "foundation/pathfunctions.h"

namespace {

// Reads a whole disk file into a zeroed buffer with room for a 16-bit terminating zero.
bool ReadProfileText(const std::string& path, CMemBuffBase<BYTE>& buffer) {
  // Non-blocking, so that a named pipe in place of the file cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The checks use the open descriptor, so they hold for the very file that is read below.
  struct stat st {};
  // A file larger than any profile is refused unread.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uintmax_t>(st.st_size) <= wmf::kMaxProfileBytes;
  if (ok) {
    // A 7-byte file gets 10 bytes: its last 16-bit unit is bytes 6 and 7, the terminating zero
    // bytes 8 and 9. An 8-byte file gets 10 as well.
    const auto size = static_cast<int>(st.st_size);
    // Two zero bytes after the text; an odd size gets one more, so that the last 16-bit unit
    // and the terminating zero both lie inside the buffer.
    buffer.Resize(size + 2 + (size & 1));
    ok = buffer.Fill(0) == 1;
    for (int done = 0; ok && done < size;) {
      const ssize_t got = ::read(fd, buffer.Get() + done, static_cast<size_t>(size - done));
      // A short read just continues the loop; an end of file before size bytes, as when the file
      // shrinks meanwhile, fails the whole load.
      if (got <= 0) {
        ok = false;
      } else {
        done += static_cast<int>(got);
      }
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

CEncWMV::CEncWMV() {
  CoInitialize(nullptr);
}

CEncWMV::~CEncWMV() {
  Close();
  CoUninitialize();
}

int CEncWMV::LoadProfileFile(const std::string& path) {
  // Dropped before anything can fail, so that a failed load does not leave the earlier profile in
  // use.
  ReleaseAll();
  if (path.empty()) return kErrorPrxReadFailed;
  ComPtr<wmf::IWMProfileManager> pManager;
  if (FAILED(wmf::WMCreateProfileManager(pManager.Put()))) return kErrorPrxReadFailed;
  int result = kErrorPrxReadFailed;
  CMemBuffBase<BYTE> buffer;
  if (ReadProfileText(path, buffer)) {
    // The bytes are taken as 16-bit text without conversion; the zeros added by ReadProfileText
    // end the string.
    const auto* text = reinterpret_cast<const WCHAR*>(buffer.Get());
    if (SUCCEEDED(pManager->LoadProfileByData(text, m_pProfile.Put()))) result = 0;
  }
  buffer.Free();
  pManager.Reset();
  return result;
}

int CEncWMV::LoadSystemProfile(int kind, int indexV4, int indexV7, int indexV8) {
  ReleaseAll();
  ComPtr<wmf::IWMProfileManager> pManager;
  if (FAILED(wmf::WMCreateProfileManager(pManager.Put()))) return kErrorWmaVersionUnavailable;
  ComPtr<wmf::IWMProfileManager2> pManager2;
  if (FAILED(pManager.As(wmf::IID_IWMProfileManager2, &pManager2)))
    return kErrorWmaVersionUnavailable;
  wmf::WMT_VERSION version;
  int index;
  switch (kind) {
    case 0:
      version = wmf::WMT_VER_4_0;
      index = indexV4;
      break;
    case 1:
      version = wmf::WMT_VER_7_0;
      index = indexV7;
      break;
    case 2:
      version = wmf::WMT_VER_8_0;
      index = indexV8;
      break;
    default:
      return 0;
  }
  // The settings hold 1-based numbers into the version's list.
  HRESULT hr = pManager2->SetSystemProfileVersion(version);
  if (SUCCEEDED(hr)) {
    // The version set above selects the list this index counts into, so the order matters; number
    // 1 in the settings is index 0.
    hr = pManager->LoadSystemProfile(static_cast<DWORD>(index - 1), m_pProfile.Put());
  }
  pManager2.Reset();
  pManager.Reset();
  return FAILED(hr) ? kErrorWmaVersionUnavailable : 0;
}

int CEncWMV::Open(const std::string& path, const wmf::BITMAPINFOHEADER* bitmapHeader,
                  DWORD frameRate, DWORD samplesPerSec, WORD channels, WORD bitsPerSample) {
  // Opening again while open succeeds and ignores the new arguments.
  if (m_bOpened) return 0;
  m_bOpened = TRUE;
  // Stored first, because SetupVideoInput builds the input's media type from these members.
  SetVideoFormat(bitmapHeader, frameRate);
  if (FAILED(CreateWriter(path))) return kErrorWmaOutputFailed;
  // The input formats have to be settled before BeginWriting, after which the writer takes
  // samples.
  if (FAILED(SetupVideoInput()) ||
      FAILED(SetupAudioInput(samplesPerSec, channels, bitsPerSample)) ||
      FAILED(m_pWriter->BeginWriting())) {
    return kErrorWmaHeaderFailed;
  }
  m_qwVideoFrames = 0;
  if (IsTwoPass()) {
    const int result = BeginPass();
    if (result != 0) return result;
  }
  return 0;
}

int CEncWMV::WriteVideoFrame(const BYTE* image) {
  // Without a frame rate the frame has no time.
  if (!m_pWriter || !m_pVideoProps || !image || m_dwFrameRate == 0)
    return kErrorVideoStreamWriteFailed;
  // The image must hold at least this many bytes; the size comes from the stored header, not from
  // the caller.
  const DWORD size = m_bih.biSizeImage;
  ComPtr<wmf::INSSBuffer> pSample;
  if (FAILED(m_pWriter->AllocateSample(size, pSample.Put()))) return kErrorVideoStreamWriteFailed;
  BYTE* pData = nullptr;
  DWORD length = 0;
  HRESULT hr = pSample->GetBufferAndLength(&pData, &length);
  if (SUCCEEDED(hr)) {
    std::memcpy(pData, image, size);
    hr = pSample->SetLength(size);
  }
  if (SUCCEEDED(hr)) {
    // Times are computed from the frame count, so rounding to whole milliseconds does not add up.
    // At 29.97 frames per second (299700) frame 1 falls at 33 ms and frame 30 at 1001 ms. The
    // writer counts in units of 100 ns, hence the factor 10000 below.
    const QWORD ms = m_qwVideoFrames * 1000 * kFrameRateScale / m_dwFrameRate;
    const QWORD time = ms * 10000;
    hr = IsTwoPass() ? m_pPreprocess->PreprocessSample(m_dwVideoInput, time, 0, pSample.Get())
                     : m_pWriter->WriteSample(m_dwVideoInput, time, 0, pSample.Get());
  }
  pSample.Reset();
  // A frame that the writer refused still counts, so the later ones keep their times.
  ++m_qwVideoFrames;
  return FAILED(hr) ? kErrorVideoStreamWriteFailed : 0;
}

HRESULT CEncWMV::Close() {
  m_bOpened = FALSE;
  HRESULT hr = S_OK;
  if (m_pWriter) {
    hr = m_pWriter->EndWriting();
    // Everything stays as it is until the next ReleaseAll.
    if (FAILED(hr)) return hr;
  }
  // This drops the profile along with the writer.
  ReleaseAll();
  m_bTwoPass = FALSE;
  m_qwVideoFrames = 0;
  m_lFrameWidth = 0;
  m_lFrameHeight = 0;
  m_dwFrameRate = 0;
  m_bih = wmf::BITMAPINFOHEADER{};
  m_dwVideoInput = 0;
  m_dwAudioInput = 0;
  return hr;
}

int CEncWMV::EndPass() {
  if (IsTwoPass() && m_pVideoProps) {
    if (FAILED(m_pPreprocess->EndPreprocessingPass(m_dwVideoInput, 0)))
      return kErrorVideoFirstPassFailed;
  }
  // From here on WriteVideoFrame hands its frames to the writer. When ending the pass fails, the
  // flag stays set.
  SetTwoPass(FALSE);
  return 0;
}

int CEncWMV::BeginPass() {
  if (!IsTwoPass()) return 0;
  // Only video is preprocessed here; a profile without a video input has nothing to start.
  if (m_pVideoProps) {
    DWORD passes = 0;
    // Asks for as many passes as the writer reports for this input.
    if (FAILED(m_pPreprocess->GetMaxPreprocessingPasses(m_dwVideoInput, 0, &passes)) ||
        FAILED(m_pPreprocess->SetNumPreprocessingPasses(m_dwVideoInput, 0, passes)) ||
        FAILED(m_pPreprocess->BeginPreprocessingPass(m_dwVideoInput, 0))) {
      return kErrorTwoPassStartFailed;
    }
  }
  return 0;
}

BOOL CEncWMV::IsTwoPass() {
  return m_bTwoPass;
}

void CEncWMV::SetTwoPass(BOOL twoPass) {
  m_bTwoPass = twoPass;
}

void CEncWMV::SetVideoFormat(const wmf::BITMAPINFOHEADER* bitmapHeader, DWORD frameRate) {
  if (!bitmapHeader) return;
  m_bih = *bitmapHeader;
  m_lFrameWidth = bitmapHeader->biWidth;
  // A negative height marks a top-down bitmap: -480 gives 480 for the rectangles, while m_bih
  // keeps the sign.
  m_lFrameHeight = std::abs(bitmapHeader->biHeight);
  m_dwFrameRate = frameRate;
}

void CEncWMV::ReleaseAll() {
  // In this order, not in the order the members are declared.
  m_pProfile.Reset();
  m_pVideoProps.Reset();
  m_pWriter.Reset();
  m_pPreprocess.Reset();
  m_pAudioProps.Reset();
}

HRESULT CEncWMV::CreateWriter(const std::string& path) {
  DeleteFileForce(path);
  HRESULT hr = wmf::WMCreateWriter(nullptr, m_pWriter.Put());
  if (FAILED(hr)) return hr;
  // The preprocessor is another interface of the same writer and is fetched only here, so setting
  // the flag after Open would leave it null.
  if (m_bTwoPass) {
    hr = m_pWriter.As(wmf::IID_IWMWriterPreprocess, &m_pPreprocess);
    if (FAILED(hr)) return hr;
  }
  hr = m_pWriter->SetProfile(m_pProfile.Get());
  if (FAILED(hr)) return hr;
  DWORD inputs = 0;
  hr = m_pWriter->GetInputCount(&inputs);
  if (FAILED(hr)) return hr;
  // The profile decides the number and order of the inputs, so each is recognised by its type and
  // its index kept for later calls. Should a type occur twice, the last one is used.
  for (DWORD i = 0; i < inputs; ++i) {
    ComPtr<wmf::IWMInputMediaProps> pProps;
    hr = m_pWriter->GetInputProps(i, pProps.Put());
    if (FAILED(hr)) return hr;
    GUID type{};
    hr = pProps->GetType(&type);
    if (FAILED(hr)) return hr;
    if (type == wmf::MEDIATYPE_Audio) {
      m_pAudioProps = std::move(pProps);
      m_dwAudioInput = i;
    } else if (type == wmf::MEDIATYPE_Video) {
      m_pVideoProps = std::move(pProps);
      m_dwVideoInput = i;
    } else {
      return E_FAIL;
    }
  }
  const CStringCharW widePath(path);
  return m_pWriter->SetOutputFilename(widePath.Get());
}

HRESULT CEncWMV::SetupVideoInput() {
  // An audio-only profile has no video input to describe.
  if (!m_pVideoProps) return S_OK;
  wmf::VIDEOINFOHEADER vih{};
  vih.rcSource = wmf::RECT{0, 0, m_lFrameWidth, m_lFrameHeight};
  vih.rcTarget = vih.rcSource;
  vih.dwBitRate = 0;
  if (m_dwFrameRate != 0) {
    // The duration of a frame in units of 100 ns: 25 frames per second (250000) give 400000.
    vih.AvgTimePerFrame =
        static_cast<wmf::REFERENCE_TIME>(QWORD{10'000'000} * kFrameRateScale / m_dwFrameRate);
  }
  vih.bmiHeader = m_bih;

  GUID subtype = GUID_NULL;
  if (m_bih.biCompression != wmf::BI_RGB) {
    subtype = wmf::FourCCSubtype(m_bih.biCompression);
  } else {
    switch (m_bih.biBitCount) {
      case 32:
        subtype = wmf::WMMEDIASUBTYPE_RGB32;
        break;
      case 24:
        subtype = wmf::WMMEDIASUBTYPE_RGB24;
        break;
      // Uncompressed 16-bit bitmaps hold 5 bits per colour.
      case 16:
        subtype = wmf::WMMEDIASUBTYPE_RGB555;
        break;
      case 8:
        subtype = wmf::WMMEDIASUBTYPE_RGB8;
        break;
      default:
        break;
    }
  }
  wmf::WM_MEDIA_TYPE mt{};
  mt.majortype = wmf::MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = m_bih.biSizeImage;
  mt.formattype = wmf::FORMAT_VideoInfo;
  mt.pUnk = nullptr;
  mt.cbFormat = sizeof vih;
  // Points at the local vih, which has to live until SetMediaType returns.
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  HRESULT hr = m_pVideoProps->SetMediaType(&mt);
  if (FAILED(hr)) return hr;
  // The changed properties take effect only once they are handed back to the writer.
  return m_pWriter->SetInputProps(m_dwVideoInput, m_pVideoProps.Get());
}

// The base feeds no audio; a derived class that does overrides this, and Open passes it the sample
// format.
HRESULT CEncWMV::SetupAudioInput(DWORD, WORD, WORD) {
  return S_OK;
}
