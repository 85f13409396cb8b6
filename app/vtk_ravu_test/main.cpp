// vtk_ravu_test: the full tool, with the 4-20 mA output panel.
#include "exchange/variant.h"
#include "ui/analog_panel.h"
#include "ui/program_main.h"

int main(int argc, char** argv) { return Gui::RunProgram(argc, argv, Modbus::kFullVariant, &Gui::MakeAnalogPanel); }
