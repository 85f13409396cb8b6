#pragma once
// Why a file could not be read or written, in words for the person at the bench.
#include <string>
#include <system_error>

namespace Module2 {

// "нет доступа", "нет места на диске", "имя файла слишком длинное", ...; the
// system's own text for what has no words of ours.
std::string FileErrorText(std::error_code error);

}  // namespace Module2
