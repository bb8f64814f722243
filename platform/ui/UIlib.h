// Everything of the UI toolkit in one include; callers write `using namespace DuiLib;`.
#pragma once

#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIResource.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UITray.h"
#include "platform/ui/UIWindow.h"
