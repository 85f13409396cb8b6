// vtk_check: the controller check without a window, for a test bench.
#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/vtk_check/bench_run.h"
#include "app/vtk_check/check_arguments.h"
#include "app/vtk_check/units_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const App::ParsedArguments parsed = App::ParseCheckArguments(args);
  if (!parsed.arguments) {
    std::fprintf(stderr, "vtk_check: %s\n%s", parsed.error.c_str(), App::kCheckUsage);
    return 2;
  }
  if (parsed.arguments->help) {
    std::printf("%s", App::kCheckUsage);
    return 0;
  }
  // The PDF needs fonts, which come with a GUI application; the offscreen platform
  // gives them without a display and shows no window.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees the program's name only: an operator's name or serial number such as
  // "-platform" is the check's text, never an option of Qt's (which would end the
  // program with no record and no exit code of ours).
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  if (parsed.arguments->ports.size() > 1) return App::RunUnitsSideBySide(*parsed.arguments);
  return App::RunBenchCheck(*parsed.arguments);
}
