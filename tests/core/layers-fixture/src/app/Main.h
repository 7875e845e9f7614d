#pragma once
#include "audio/Capture.h"
