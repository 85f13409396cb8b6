#include "register/register_uri.h"

#include <QUrl>
#include <QUrlQuery>
#include <array>

namespace Register {
namespace {

// The query keys libpq takes in a URI that make sense for a station; libpq itself
// refuses any other key, so refusing it here says so before the check.
constexpr std::array kKnownKeys{"host",
                                "hostaddr",
                                "port",
                                "dbname",
                                "user",
                                "passfile",
                                "connect_timeout",
                                "client_encoding",
                                "options",
                                "application_name",
                                "fallback_application_name",
                                "keepalives",
                                "keepalives_idle",
                                "keepalives_interval",
                                "keepalives_count",
                                "tcp_user_timeout",
                                "sslmode",
                                "sslcert",
                                "sslkey",
                                "sslrootcert",
                                "sslcrl",
                                "sslcompression",
                                "requirepeer",
                                "gssencmode",
                                "krbsrvname",
                                "service",
                                "target_session_attrs"};

ParsedUri Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

ParsedUri ParseRegisterUri(const std::string& text) {
  const QString given = QString::fromStdString(text);
  if (!given.startsWith(QLatin1String("postgresql://")) && !given.startsWith(QLatin1String("postgres://")))
    return Refuse("нужен адрес вида postgresql://пользователь@сервер/база, не " + text);
  const QUrl url(given, QUrl::StrictMode);
  if (!url.isValid()) return Refuse("непонятный адрес базы: " + url.errorString().toStdString());
  if (!url.password().isEmpty())
    return Refuse("пароль в адресе не принимается: он берётся из ~/.pgpass или PGPASSWORD");
  if (url.hasFragment()) return Refuse("непонятный адрес базы: лишнее после #");
  const QString path = url.path(QUrl::FullyDecoded);
  if (path.count(QLatin1Char('/')) > 1) return Refuse("непонятное имя базы: " + path.mid(1).toStdString());
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QLatin1String("password"))
      return Refuse("пароль в адресе не принимается: он берётся из ~/.pgpass или PGPASSWORD");
    bool known = false;
    for (const char* k : kKnownKeys) known = known || key == QLatin1String(k);
    if (!known) return Refuse("неизвестный параметр адреса базы: " + key.toStdString());
    if (value.isEmpty()) return Refuse("пустой параметр адреса базы: " + key.toStdString());
  }
  RegisterUri parts;
  parts.host = url.host().toStdString();
  parts.port = url.port();
  parts.user = url.userName(QUrl::FullyDecoded).toStdString();
  parts.database = path.mid(1).toStdString();
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QLatin1String("host")) {
      parts.host = value.toStdString();
    } else if (key == QLatin1String("port")) {
      bool ok = false;
      parts.port = value.toInt(&ok);
      if (!ok || parts.port < 1 || parts.port > 65535) return Refuse("непонятный порт базы: " + value.toStdString());
    } else if (key == QLatin1String("user")) {
      parts.user = value.toStdString();
    } else if (key == QLatin1String("dbname")) {
      parts.database = value.toStdString();
    } else {
      parts.options.emplace_back(key.toStdString(), value.toStdString());
    }
  }
  // Shown without the query's file names and options, which may say more than needed.
  QString shown = url.scheme() + QStringLiteral("://");
  if (!url.userName().isEmpty()) shown += url.userName() + QLatin1Char('@');
  shown += url.host();
  if (url.port() >= 0) shown += QLatin1Char(':') + QString::number(url.port());
  shown += path;
  if (query.hasQueryItem(QStringLiteral("host")))
    shown += QStringLiteral("?host=") + query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
  parts.shown = shown.toStdString();
  return {parts, {}};
}

}  // namespace Register
