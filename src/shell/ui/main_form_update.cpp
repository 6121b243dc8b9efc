// The update check: the version page read at start (when the options name it), the update
// archive downloaded where the user says, the help search in the system browser and the
// shared web access; the user guide and its offline search.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QUrl>

#include "foundations/text_file.h"
#include "shell/guide_search.h"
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

namespace {

// The user guide built beside the program (build/src/app/kvt -> build/guide); "" when none.
QString guideFolder() {
  const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../guide"));
  return dir.exists(QStringLiteral("index.html")) ? dir.absolutePath() : QString();
}

const char* const kNoGuide =
    "没有找到用户指南：请在KVT源代码目录中运行 scripts/guide.sh 生成（生成到 build/guide）";

}  // namespace

void TMainForm::openGuide() {
  const QString folder = guideFolder();
  if (folder.isEmpty()) {
    showinfo(QString::fromUtf8(kNoGuide), Qt::red);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QStringLiteral("/index.html")));
}

// The guide's sections searched offline: the best one opens in the system browser and every
// match is listed in the information pane. Without a built guide, the web search address of
// the options is used when set.
void TMainForm::helpSearch(const QString& text) {
  if (text.trimmed().isEmpty()) return;
  const QString folder = guideFolder();
  const QString base = qs(appOptions_.helpSearchUrl).trimmed();
  if (folder.isEmpty() && !base.isEmpty()) {
    QDesktopServices::openUrl(QUrl(TNetAccess::helpSearchUrl(base, text)));
    return;
  }
  if (folder.isEmpty()) {
    showinfo(QString::fromUtf8(kNoGuide), Qt::red);
    return;
  }
  const auto hits = searchGuide(loadGuide(folder.toStdString()), text.trimmed().toStdString());
  if (hits.empty()) {
    showinfo(QStringLiteral("用户指南中没有找到：") + text.trimmed(), Qt::red);
    return;
  }
  QStringList lines{QStringLiteral("用户指南中“%1”的结果：").arg(text.trimmed())};
  for (const GuideHit& h : hits)
    lines << QStringLiteral("  %1  (%2)").arg(qs(h.section.title), qs(h.target()));
  showinfo(lines);
  QUrl url = QUrl::fromLocalFile(folder + QLatin1Char('/') + qs(hits.front().section.page));
  if (!hits.front().section.anchor.empty()) url.setFragment(qs(hits.front().section.anchor));
  QDesktopServices::openUrl(url);
}

}  // namespace kvt::shell
