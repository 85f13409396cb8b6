#include "config/file_error_text.h"

namespace Module2 {

std::string FileErrorText(std::error_code error) {
  // default_error_condition maps a Windows error to its errc too.
  const std::error_condition condition = error.default_error_condition();
  using E = std::errc;
  if (condition == E::permission_denied || condition == E::operation_not_permitted) return "нет доступа";
  if (condition == E::read_only_file_system) return "диск только для чтения";
  if (condition == E::no_space_on_device) return "нет места на диске";
  if (condition == E::file_too_large) return "файл больше допустимого размера";
  if (condition == E::filename_too_long) return "имя файла слишком длинное";
  if (condition == E::no_such_file_or_directory || condition == E::not_a_directory) return "нет такой папки";
  if (condition == E::is_a_directory) return "на месте файла папка";
  if (condition == E::invalid_argument) return "не обычный файл";
  return error.message();
}

}  // namespace Module2
