#pragma once
// Windows Media writer base: owns the writer and the profile, loads system or PRX profiles, sets up
// the inputs and can write video frames.

#include <string>

#include "platform/com/comptr.h"
#include "platform/win/wintypes.h"
#include "platform/wmf/wmsdk.h"

class CEncWMV {
 public:
  CEncWMV();
  virtual ~CEncWMV();
  CEncWMV(const CEncWMV&) = delete;
  CEncWMV& operator=(const CEncWMV&) = delete;

  // 0, or 3004.
  virtual int LoadProfileFile(const std::string& path);
  // kind 0: version 4, 1: version 7, 2: version 8; the indexes are 1-based. 0, or 3001.
  virtual int LoadSystemProfile(int kind, int indexV4, int indexV7, int indexV8);
  // 0, or 3002, 3003, 810, 3005.
  virtual int Open(const std::string& path, const wmf::BITMAPINFOHEADER* bitmapHeader,
                   DWORD frameRate, DWORD samplesPerSec, WORD channels, WORD bitsPerSample);
  // One frame of the bitmap header's image size. 0, or 3008.
  virtual int WriteVideoFrame(const BYTE* image);
  // The writer's failure code when ending fails, else 0.
  virtual HRESULT Close();
  virtual int EndPass();
  virtual int BeginPass();
  virtual BOOL IsTwoPass();
  virtual void SetTwoPass(BOOL twoPass);
  // Frame rate in units of 1/10,000 frame per second; a null header changes nothing.
  virtual void SetVideoFormat(const wmf::BITMAPINFOHEADER* bitmapHeader, DWORD frameRate);
  virtual void ReleaseAll();
  virtual HRESULT CreateWriter(const std::string& path);
  virtual HRESULT SetupVideoInput();
  virtual HRESULT SetupAudioInput(DWORD samplesPerSec, WORD channels, WORD bitsPerSample);

 protected:
  static constexpr DWORD kFrameRateScale = 10000;

  QWORD m_qwVideoFrames = 0;
  ComPtr<wmf::IWMProfile> m_pProfile;
  ComPtr<wmf::IWMWriter> m_pWriter;
  ComPtr<wmf::IWMInputMediaProps> m_pVideoProps;
  DWORD m_dwVideoInput = 0;
  LONG m_lFrameWidth = 0;
  LONG m_lFrameHeight = 0;
  DWORD m_dwFrameRate = 0;
  wmf::BITMAPINFOHEADER m_bih{};
  ComPtr<wmf::IWMWriterPreprocess> m_pPreprocess;
  BOOL m_bTwoPass = FALSE;
  ComPtr<wmf::IWMInputMediaProps> m_pAudioProps;
  DWORD m_dwAudioInput = 0;
  BOOL m_bOpened = FALSE;
};
