// Web requests of the workbench: the version page, update archives and page texts. Every
// address comes from the options; an empty address means no request at all. Requests are
// asynchronous and time out; a downloaded archive is only written where the user said.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace kvt::shell {

class TNetAccess : public QObject {
  Q_OBJECT
 public:
  explicit TNetAccess(int timeoutMs, QObject* parent = nullptr);

  // Fetches `url`; `done` gets the body (ok true) or the error text (ok false).
  void fetch(const QString& url,
             std::function<void(bool ok, const QByteArray& body, const QString& error)> done);
  // Fetches `url` into `target` (written completely or not at all).
  void download(const QString& url, const QString& target,
                std::function<void(bool ok, const QString& error)> done);

  // `base` + "/" + `name` (no doubled "/").
  static QString joinUrl(const QString& base, const QString& name);
  // The help search address with the keyword URL-encoded and appended.
  static QString helpSearchUrl(const QString& base, const QString& keyword);

 private:
  QNetworkAccessManager* nam_;
  int timeoutMs_;
};

}  // namespace kvt::shell
