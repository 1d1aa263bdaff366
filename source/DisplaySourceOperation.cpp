#include "DisplaySourceOperation.h"

#include "DisplaySource.h"

DisplaySource* DisplaySourceOperation::GetDisplaySourceFromType(videotype type) {
  if (m_pFirst != nullptr && m_pFirst->CurrentType() == type) return m_pFirst;
  if (m_pSecond != nullptr && m_pSecond->CurrentType() == type) return m_pSecond;
  return nullptr;
}

videotype DisplaySourceOperation::GetLastVideoType(videotype type) {
  DisplaySource* window = GetDisplaySourceFromType(type);
  return window != nullptr ? window->lastType.load() : kVideoNone;
}
