#pragma once
// The whole toolkit.
#include "duilib/UIBase.h"
#include "duilib/UICommonControls.h"
#include "duilib/UIContainer.h"
#include "duilib/UIControl.h"
#include "duilib/UIDefine.h"
#include "duilib/UIDlgBuilder.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"
#include "duilib/UIMenu.h"
#include "duilib/UIRender.h"
