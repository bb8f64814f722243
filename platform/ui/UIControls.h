// The common controls, one header per family: labels and texts, buttons, options and check boxes,
// edits, progress bars and sliders, and the colour palette.
#pragma once

#include "platform/ui/UIButton.h"
#include "platform/ui/UIColorPalette.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIProgress.h"
