/*
 * Keeps the addresses of the owner window's handle and video source, which only the getters
 * dereference, and keeps the paint manager.
 */
#include "MgrPageBase.h"

CMgrPageBase::CMgrPageBase(HWND* ownerWindow, VideoSource** videoSource)
    : m_phOwner(ownerWindow), m_ppVideoSource(videoSource) {}

CMgrPageBase::~CMgrPageBase() = default;

void CMgrPageBase::SetPaintManager(DuiLib::CPaintManagerUI* manager) { m_pPaintManager = manager; }
