#pragma once

// The web engine behind HTMLView starts on first use, not with the program. Qt Quick
// hands its textures to the web engine through OpenGL contexts that share with one
// global context; that context must exist before the first window that may hold an
// HTMLView renders. prepare() creates it (once) and is cheap after the first call. The
// web engine's own libraries load only when a view first imports QtWebEngine.
namespace HTMLViewEngine {
void prepare();
// True once prepare() ran or the web engine was set up before the application object.
bool isPrepared();
} // namespace HTMLViewEngine
