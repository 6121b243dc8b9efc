// The update check: the version page read at start (when the options name it), the update
// archive downloaded where the user says, the help search in the system browser and the
// shared web access.
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include "foundations/text_file.h"
#include "shell/version_page.h"
#include "shell/ui/main_form.h"
#include "shell/ui/net_access.h"

namespace kvt::shell {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void TMainForm::startVersionCheck() {
  const QString url = qs(appOptions_.versionPageUrl).trimmed();
  if (url.isEmpty()) return;
  if (!net_) net_ = new TNetAccess(appOptions_.netTimeoutMs, this);
  net_->fetch(url, [this](bool ok, const QByteArray& body, const QString&) {
    if (!ok) return;  // quietly: no label, no dialog
    const VersionLabel l =
        kvt::shell::versionLabel(parseVersionPage(kvt::decodeText(body.toStdString())));
    versionLabel_->setText(qs(l.text));
    versionLabel_->setToolTip(qs(l.hint));
    versionTag_ = l.tag;
  });
}

void TMainForm::downloadUpdate() {
  if (versionTag_ <= 0) return;
  if (askYesNoCancel(QStringLiteral("现在下载更新的KVT程序吗？")) != answerYes) return;
  const QString target = getSaveFilename(QStringLiteral("保存KVT程序"), QStringLiteral("kvt.rar"),
                                         QStringLiteral(".rar"), 9);
  if (target.isEmpty()) return;
  const QString base = qs(appOptions_.downloadUrl).trimmed();
  if (base.isEmpty()) {
    showinfo(QStringLiteral("没有设置下载地址"), Qt::red);
    showMessage(QStringLiteral("下载失败！"));
    return;
  }
  if (!net_) net_ = new TNetAccess(appOptions_.netTimeoutMs, this);
  net_->download(TNetAccess::joinUrl(base, QStringLiteral("kvt.rar")), target,
                 [this, target](bool ok, const QString& why) {
                   if (ok) {
                     showinfo(QStringLiteral("已下载到：") + target, Qt::darkGreen);
                   } else {
                     showinfo(why, Qt::red);
                     showMessage(QStringLiteral("下载失败！"));
                   }
                 });
}

TNetAccess* TMainForm::netAccess() {
  if (!net_) net_ = new TNetAccess(appOptions_.netTimeoutMs, this);
  return net_;
}

void TMainForm::helpSearch(const QString& text) {
  if (text.trimmed().isEmpty()) return;
  const QString base = qs(appOptions_.helpSearchUrl).trimmed();
  if (base.isEmpty()) {
    showinfo(QStringLiteral("没有设置帮助搜索地址（设置中可填写）"), Qt::red);
    return;
  }
  QDesktopServices::openUrl(QUrl(TNetAccess::helpSearchUrl(base, text)));
}

}  // namespace kvt::shell
