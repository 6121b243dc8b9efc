#include "shell/ui/about_box.h"

#include <QDate>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "foundations/text_file.h"
#include "shell/version_page.h"
#include "shell/ui/main_form.h"
#include "shell/ui/net_access.h"

namespace kvt::shell {

static QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

TAboutBox::TAboutBox(TMainForm* main) : QDialog(main), main_(main) {
  setWindowTitle(QStringLiteral("关于"));
  tabs_ = new QTabWidget(this);

  aboutPage_ = new QWidget(this);
  aboutPage_->installEventFilter(this);
  auto* al = new QVBoxLayout(aboutPage_);
  auto* name = plainLabel(QStringLiteral("工程测量通用软件KVT"), aboutPage_);
  QFont f = name->font();
  f.setPointSizeF(f.pointSizeF() * 1.6);
  f.setBold(true);
  name->setFont(f);
  al->addWidget(name);
  version_ =
      plainLabel(QString::fromStdString(aboutVersionText(QDate::currentDate().year())), aboutPage_);
  version_->setCursor(Qt::PointingHandCursor);
  version_->setToolTip(QStringLiteral("单击查看各模块版本"));
  version_->installEventFilter(this);
  al->addWidget(version_);
  versions_ = new QGroupBox(QStringLiteral("程序当前版本"), aboutPage_);
  versions_->installEventFilter(this);
  auto* vl = new QVBoxLayout(versions_);
  for (const ModuleVersion& m : moduleVersions())
    vl->addWidget(plainLabel(
        QString::fromUtf8(m.caption) + QLatin1Char(':') + QString::fromUtf8(m.version), versions_));
  versions_->hide();
  al->addWidget(versions_);
  const QString home = QString::fromStdString(main_->options().homePageUrl).trimmed();
  auto* homeLabel =
      plainLabel(home.isEmpty() ? QStringLiteral("主页：未设置") : QStringLiteral("主页：") + home,
                 aboutPage_);
  if (!home.isEmpty()) {
    homeLabel->setCursor(Qt::PointingHandCursor);
    homeLabel->setProperty("kvtUrl", home);
    homeLabel->installEventFilter(this);
  }
  al->addWidget(homeLabel);
  al->addStretch(1);
  tabs_->addTab(aboutPage_, QStringLiteral("关于"));

  auto* dl = new QWidget(this);
  auto* dll = new QVBoxLayout(dl);
  auto* exe = new QPushButton(QStringLiteral("下载主程序KVT.exe"), dl);
  auto* guide = new QPushButton(QStringLiteral("下载KVT使用手册"), dl);
  connect(exe, &QPushButton::clicked, this, [this] {
    download(QStringLiteral("现在下载更新的KVT程序吗？"), QStringLiteral("kvt.rar"));
  });
  connect(guide, &QPushButton::clicked, this, [this] {
    download(QStringLiteral("现在下载KVT软件使用手册吗？"), QStringLiteral("kvtguid.rar"));
  });
  dll->addWidget(exe);
  dll->addWidget(guide);
  dll->addStretch(1);
  tabs_->addTab(dl, QStringLiteral("下载"));

  updateText_ = new QPlainTextEdit(this);
  updateText_->setReadOnly(true);
  tabs_->addTab(updateText_, QStringLiteral("更新信息"));
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    if (tabs_->widget(i) == updateText_) loadUpdatePage();
  });

  auto* close = new QPushButton(QStringLiteral("确定"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tabs_);
  lay->addWidget(close, 0, Qt::AlignRight);
  resize(460, 420);
}

bool TAboutBox::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == version_) {
      versions_->show();
      return true;
    }
    if (o == versions_ || o == aboutPage_) {
      versions_->hide();
      return true;
    }
    const QString url = o->property("kvtUrl").toString();
    if (!url.isEmpty()) {
      QDesktopServices::openUrl(QUrl(url));
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TAboutBox::download(const QString& question, const QString& name) {
  if (main_->askYesNoCancel(question) != TMainForm::answerYes) return;
  const QString target =
      main_->getSaveFilename(QStringLiteral("保存下载的文件"), name, QStringLiteral(".rar"), 9);
  if (target.isEmpty()) return;
  const QString base = QString::fromStdString(main_->options().downloadUrl).trimmed();
  if (base.isEmpty()) {
    main_->showinfo(QStringLiteral("没有设置下载地址"), Qt::red);
    main_->showMessage(QStringLiteral("下载失败！"));
    return;
  }
  TMainForm* m = main_;
  main_->netAccess()->download(
      TNetAccess::joinUrl(base, name), target, [m, target](bool ok, const QString& why) {
        if (ok) {
          m->showinfo(QStringLiteral("已下载到：") + target, Qt::darkGreen);
        } else {
          m->showinfo(why, Qt::red);
          m->showMessage(QStringLiteral("下载失败！"));
        }
      });
}

void TAboutBox::loadUpdatePage() {
  if (updateLoaded_) return;
  updateLoaded_ = true;
  const QString url = QString::fromStdString(main_->options().updatePageUrl).trimmed();
  if (url.isEmpty()) {
    updateText_->setPlainText(QStringLiteral("没有设置更新信息页地址（设置中可填写）。"));
    return;
  }
  updateText_->setPlainText(QStringLiteral("正在读取 ") + url);
  QPointer<QPlainTextEdit> view(updateText_);
  main_->netAccess()->fetch(url, [view](bool ok, const QByteArray& body, const QString& why) {
    if (!view) return;
    view->setPlainText(ok ? QString::fromStdString(kvt::decodeText(body.toStdString()))
                          : QStringLiteral("读取失败：") + why);
  });
}

}  // namespace kvt::shell
