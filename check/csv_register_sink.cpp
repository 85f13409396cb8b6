#include "check/csv_register_sink.h"

#include "config/file_error_text.h"

namespace Check {

RegisterOutcome CsvRegisterSink::Put(const CheckRecord& record) {
  const std::error_code error = WriteRegisterRow(file_, record);
  if (!error) return {};
  return {RowFate::Lost, Module2::FileErrorText(error)};
}

}  // namespace Check
