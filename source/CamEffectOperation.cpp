#include "CamEffectOperation.h"

#include "CamEffectHolder.h"

CamEffectOperation::CamEffectOperation() : m_pCamEffect(new CamEffectHolder) {}

CamEffectOperation::~CamEffectOperation() { delete m_pCamEffect; }
