#pragma once
// The shared register in PostgreSQL, through Qt SQL's driver: table "checks", one
// row per check, its id the key. The schema is made on first use under a lock
// (stations starting together make it once) and carries its version. Every value
// reaches SQL as a bound parameter.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <string>

#include "register/register_uri.h"

namespace Register {

// The schema this program writes; a database that carries a newer one is left alone.
inline constexpr int kSchemaVersion = 1;

enum class InsertResult {
  Stored,         // the row is in (or was already: same id)
  BadRow,         // the row itself cannot be read: it would never go in
  DatabaseError,  // the database did not take it now
};

class DatabaseRegister {
 public:
  explicit DatabaseRegister(RegisterUri uri);
  ~DatabaseRegister();
  DatabaseRegister(const DatabaseRegister&) = delete;
  DatabaseRegister& operator=(const DatabaseRegister&) = delete;

  // Connects and makes sure the schema is there; false with one line why.
  bool Open(std::string& why);
  // Stores one row as RecordJson wrote it; why says what went wrong.
  InsertResult Insert(const QByteArray& row, std::string& why);
  // The open connection, for reading the register back.
  QSqlDatabase Database() const;

 private:
  bool EnsureSchema(std::string& why);

  RegisterUri uri_;
  QString connection_;
  bool open_ = false;
};

}  // namespace Register
