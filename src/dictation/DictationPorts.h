#pragma once

// The desktop and engine boundaries of a dictation, as small interfaces: the application
// binds them to the audio, engine and context subsystems (the adapters in src/app), tests to
// fakes. The mode and model managers are used as they are.

#include "dictation/RecorderPort.h"
#include "dictation/RecognitionPorts.h"
#include "dictation/ContextPort.h"
#include "dictation/InsertionPort.h"
#include "dictation/ShortcutsPort.h"
#include "dictation/DiarizationPorts.h"
#include "dictation/LanguageModelPort.h"
#include "history/RecordingMetadata.h"
#include "models/Model.h"
#include "modes/Mode.h"
