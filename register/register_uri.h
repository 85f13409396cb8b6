#pragma once
// The shared register's address: a libpq connection URI
// ("postgresql://user@host:5432/db", "postgresql:///db?host=/run/postgresql").
// Read once where it is given, so a malformed one is refused before any frame.
// A password never travels in it: it comes from the password file or libpq's
// environment, so it is never on a command line, in a record or a log.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Register {

// The URI's parts as the database driver takes them (it speaks key=value to libpq,
// which reads no URI there).
struct RegisterUri {
  std::string host;  // name, address or a socket's folder; "" for libpq's default
  int port = -1;     // -1: libpq's default
  std::string user;
  std::string database;
  std::vector<std::pair<std::string, std::string>> options;  // the rest of the query, in order
  std::string shown;  // for messages: user, host, port and database, nothing secret
};

struct ParsedUri {
  std::optional<RegisterUri> uri;
  std::string error;  // one line, when uri is empty
};

ParsedUri ParseRegisterUri(const std::string& text);

}  // namespace Register
