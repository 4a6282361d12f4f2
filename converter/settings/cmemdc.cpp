/*
 * Keeps a memory context and the bitmap selected into it together as one unit. Both create methods
 * go through CreateWith, which first releases what was held before, so an object can be created
 * again with another size.
 */
#include "converter/settings/cmemdc.h"

CMemDC::~CMemDC() {
  Release();
}

void CMemDC::Release() {
  // The original bitmap goes back first, because GDI does not delete a bitmap that is still
  // selected into a context.
  if (m_pOldBitmap != nullptr) SelectObject(m_pOldBitmap);
  m_pOldBitmap = nullptr;
  DeleteBitmap();
  DeleteDC();
}

void CMemDC::DeleteBitmap() {
  if (m_pBitmap) m_pBitmap->DeleteObject();
  m_pBitmap.reset();
}

BOOL CMemDC::CreateWith(CDC* pDC, int width, int height, bool mono) {
  Release();
  if (!CreateCompatibleDC(pDC)) return FALSE;
  m_pBitmap = std::make_unique<CBitmap>();
  const BOOL made = mono ? m_pBitmap->CreateBitmap(width, height, 1, 1, nullptr)
                         : m_pBitmap->CreateCompatibleBitmap(pDC, width, height);
  // After this failure the context exists but GetBitmap returns null.
  if (!made) {
    m_pBitmap.reset();
    return FALSE;
  }
  // The previous bitmap is remembered so that Release can put it back.
  m_pOldBitmap = SelectObject(m_pBitmap.get());
  return TRUE;
}

BOOL CMemDC::Create(CDC* pDC, int width, int height) {
  return CreateWith(pDC, width, height, false);
}

BOOL CMemDC::CreateMono(CDC* pDC, int width, int height) {
  return CreateWith(pDC, width, height, true);
}

BOOL CMemDC::Stretch(CDC* pSrc, const CRect& dst, const CRect& src, DWORD rop) {
  // The stretch mode is taken from the destination context, which is this one here and pDst in
  // StretchTo.
  SetStretchBltMode(COLORONCOLOR);
  return StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), pSrc, src.left, src.top,
                    src.Width(), src.Height(), rop);
}

BOOL CMemDC::StretchTo(CDC* pDst, const CRect& dst, const CRect& src, DWORD rop) {
  if (pDst == nullptr) return FALSE;
  pDst->SetStretchBltMode(COLORONCOLOR);
  return pDst->StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), this, src.left, src.top,
                          src.Width(), src.Height(), rop);
}
