/*
 * Wraps one QNetworkAccessManager for asynchronous GET requests that report back only through
 * callbacks. download builds on fetch, and the static helpers only compose address strings.
 */
#include "shell/ui/net_access.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace kvt::shell {

TNetAccess::TNetAccess(int timeoutMs, QObject* parent)
    : QObject(parent),
      nam_(new QNetworkAccessManager(this)),
      timeoutMs_(timeoutMs > 0 ? timeoutMs : 8000) {}

void TNetAccess::fetch(const QString& url,
                       std::function<void(bool, const QByteArray&, const QString&)> done) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  // An address without a scheme, such as "host/page", counts as invalid. `done` then runs
  // synchronously, before fetch returns.
  if (url.trimmed().isEmpty() || !u.isValid() || u.scheme().isEmpty()) {
    done(false, {}, QStringLiteral("地址无效：") + url);
    return;
  }
  QNetworkRequest req(u);
  req.setTransferTimeout(timeoutMs_);
  // Follows redirects except those that lower security, such as https to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = nam_->get(req);
  connect(reply, &QNetworkReply::finished, this, [reply, done] {
    // deleteLater keeps the reply alive until this slot returns, so reading errorString or readAll
    // below is still valid.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
      done(false, {}, reply->errorString());
      return;
    }
    done(true, reply->readAll(), {});
  });
}

void TNetAccess::download(const QString& url, const QString& target,
                          std::function<void(bool, const QString&)> done) {
  fetch(url, [target, done](bool ok, const QByteArray& body, const QString& error) {
    if (!ok) {
      done(false, error);
      return;
    }
    QSaveFile f(target);
    // QSaveFile writes to a temporary file and replaces `target` only on commit. A short write or
    // a failed commit leaves any existing target untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || !f.commit()) {
      done(false, QStringLiteral("不能写入文件 ") + target);
      return;
    }
    done(true, {});
  });
}

QString TNetAccess::joinUrl(const QString& base, const QString& name) {
  QString b = base.trimmed();
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  return b + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString TNetAccess::helpSearchUrl(const QString& base, const QString& keyword) {
  // No separator is added, so `base` must already end where the keyword belongs, for example in
  // "…?q=".
  return base.trimmed() + QString::fromLatin1(QUrl::toPercentEncoding(keyword.trimmed()));
}

}  // namespace kvt::shell
