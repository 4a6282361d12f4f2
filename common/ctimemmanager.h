#pragma once
// Millisecond time keeper on the multimedia counter. All arithmetic is unsigned 32-bit, so spans
// stay right across one wrap of the counter.

#include "platform/win/wintypes.h"

class CTimeMmanager {
 public:
  // Marks the current time and clears the total.
  CTimeMmanager();
  virtual ~CTimeMmanager() = default;

  // Stores the counter as the mark and returns it.
  virtual DWORD Mark();
  virtual void ClearTotal();
  virtual void SetLimit(DWORD limit);
  // Adds the span since the mark to the total and returns it; the mark stays.
  virtual DWORD Accumulate();
  virtual DWORD GetTotal();
  // Counter now minus the mark.
  virtual DWORD GetElapsed();
  // True when the elapsed time is above the limit.
  virtual bool IsOver();

 private:
  DWORD m_dwMark = 0;
  DWORD m_dwLimit = 0;
  DWORD m_dwTotal = 0;
};
