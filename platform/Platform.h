// Everything the application needs of the desktop, in one include.
#pragma once

#include "platform/Dates.h"
#include "platform/DisplayLink.h"
#include "platform/Geometry.h"
#include "platform/Images.h"
#include "platform/Json.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"
#include "platform/Sharing.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
