#pragma once
// The shared register read back for viewing, in the shape of the CSV register: the
// same column names (and "Станция"), one row per check, the newest first.
#include <QStringList>
#include <string>
#include <vector>

#include "register/register_uri.h"

namespace Register {

struct RegisterRows {
  QStringList header;
  std::vector<QStringList> rows;
  bool cut = false;  // older rows left out beyond the limit
};

// Reads at most `limit` checks, newest first; false with one line why.
bool ReadDatabaseRows(const RegisterUri& uri, size_t limit, RegisterRows& out, std::string& why);

}  // namespace Register
