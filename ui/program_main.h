#pragma once
// The body of both programs' main: the application, the real port and message
// boxes, the main window and its start-up.
//
// Three environment variables exist for demos and tests only; without them the
// program behaves exactly as the tool does:
// - VTK_SCREENSHOT=<file.png>: save a picture of the main window (after
//   VTK_QUIT_AFTER_MS, or after 2 s when that is not set);
// - VTK_QUIT_AFTER_MS=<ms>: end the program that many milliseconds after start-up;
// - VTK_AUTO_ANSWER=ok|cancel|retry: answer every message box with that button
//   (OK/Retry for "ok" and "retry" alike) without showing it.
#include "exchange/variant.h"
#include "ui/extra_panel.h"

namespace Gui {

int RunProgram(int argc, char** argv, const Modbus::Variant& variant, ExtraPanelFactory panel);

}  // namespace Gui
