/*
 * Measures spans against one stored mark that only Mark moves, so Accumulate called twice without
 * a new Mark counts the first stretch twice.
 */
#include "common/ctimemmanager.h"

#include "platform/win/winbase.h"

CTimeMmanager::CTimeMmanager() {
  CTimeMmanager::Mark();
  CTimeMmanager::ClearTotal();
}

DWORD CTimeMmanager::Mark() {
  m_dwMark = timeGetTime();
  return m_dwMark;
}

void CTimeMmanager::ClearTotal() {
  m_dwTotal = 0;
}

void CTimeMmanager::SetLimit(DWORD limit) {
  m_dwLimit = limit;
}

DWORD CTimeMmanager::Accumulate() {
  const DWORD span = GetElapsed();
  m_dwTotal += span;
  return span;
}

DWORD CTimeMmanager::GetTotal() {
  return m_dwTotal;
}

DWORD CTimeMmanager::GetElapsed() {
  return timeGetTime() - m_dwMark;
}

bool CTimeMmanager::IsOver() {
  // With the initial limit of 0, one elapsed millisecond is already over.
  return m_dwLimit < GetElapsed();
}
