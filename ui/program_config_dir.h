#pragma once
// The folder of "тп.ini" (and of its [Ports] mapping) for this program: beside
// the program, or the user's configuration folder when the program runs where it
// was installed. Shared by the windows and vtk_check.
#include <filesystem>

namespace Gui {

std::filesystem::path ProgramConfigDir();

}  // namespace Gui
