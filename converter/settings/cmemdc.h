#pragma once
// A memory device context with its own bitmap, for building pictures off the screen and
// stretching them between contexts. Rectangles are left, top, right, bottom.

#include <memory>

#include "platform/afx/afxdc.h"

class CMemDC : public CDC {
 public:
  CMemDC() = default;
  ~CMemDC() override;

  // Like Create, with a 1-bit monochrome bitmap.
  virtual BOOL CreateMono(CDC* pDC, int width, int height);
  // From pSrc into this context, with stretch mode COLORONCOLOR.
  virtual BOOL Stretch(CDC* pSrc, const CRect& dst, const CRect& src, DWORD rop);
  // From this context into pDst, with stretch mode COLORONCOLOR set on pDst.
  virtual BOOL StretchTo(CDC* pDst, const CRect& dst, const CRect& src, DWORD rop);
  // A memory context compatible with pDC holding a new bitmap of that size; an earlier bitmap
  // and context are dropped first.
  virtual BOOL Create(CDC* pDC, int width, int height);
  virtual void DeleteBitmap();

  CBitmap* GetBitmap() const { return m_pBitmap.get(); }

 private:
  BOOL CreateWith(CDC* pDC, int width, int height, bool mono);
  void Release();

  std::unique_ptr<CBitmap> m_pBitmap;
  CBitmap* m_pOldBitmap = nullptr;
};
