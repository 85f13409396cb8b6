// vtk_io_test: the tool for the older controller, without the analog output panel.
#include "exchange/variant.h"
#include "ui/program_main.h"

int main(int argc, char** argv) { return Gui::RunProgram(argc, argv, Modbus::kIoVariant, nullptr); }
