/*
 * Builds the web-map window and writes its page text to one temporary file, which it hands to the
 * system browser. showPage creates the file on first use and reports its name through keepFile. On
 * each call it rewrites the file with the current text and switches to the second tab. refresh
 * chooses between showPage and opening the typed address. Every failure is stored in problem_,
 * which each action clears first.
 */
#include "graphics/ui/web_map_form.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "foundations/text_file.h"

namespace kvt::graphics {

// Empty by default, so open falls back to QDesktopServices.
std::function<bool(const QUrl&)> TwebMapForm::openUrlHook;

TwebMapForm::TwebMapForm(const QString& page, const QString& tempDir,
                         std::function<void(const QString&)> keepFile, QWidget* parent)
    : QWidget(parent, Qt::Window), tempDir_(tempDir), keepFile_(std::move(keepFile)) {
  setWindowTitle(QStringLiteral("百度地图"));
  // The window deletes itself when it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  address_ = new QLineEdit(this);
  address_->setPlaceholderText(QStringLiteral("地址"));
  // The address bar stays hidden until the checkable context-menu action shows it.
  address_->setVisible(false);
  auto* refreshButton = new QPushButton(QStringLiteral("刷新"), this);
  bar->addWidget(address_, 1);
  bar->addStretch();
  bar->addWidget(refreshButton);
  lay->addLayout(bar);
  pages_ = new QTabWidget(this);
  html_ = new QPlainTextEdit(page, pages_);
  html_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pages_->addTab(html_, QStringLiteral("HTML"));
  auto* mapPage = new QWidget(pages_);
  auto* mapLay = new QVBoxLayout(mapPage);
  mapNote_ = new QLabel(mapPage);
  mapNote_->setTextFormat(Qt::PlainText);
  mapNote_->setWordWrap(true);
  mapNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* openButton = new QPushButton(QStringLiteral("在浏览器中打开"), mapPage);
  mapLay->addWidget(mapNote_);
  mapLay->addWidget(openButton, 0, Qt::AlignLeft);
  mapLay->addStretch();
  pages_->addTab(mapPage, QStringLiteral("地图"));
  lay->addWidget(pages_, 1);

  auto* toggle = new QAction(QStringLiteral("地址栏"), this);
  toggle->setCheckable(true);
  connect(toggle, &QAction::toggled, address_, &QLineEdit::setVisible);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(toggle);
  connect(refreshButton, &QPushButton::clicked, this, &TwebMapForm::refresh);
  connect(openButton, &QPushButton::clicked, this, &TwebMapForm::showPage);
  connect(address_, &QLineEdit::returnPressed, this, &TwebMapForm::refresh);
  resize(900, 600);
}

bool TwebMapForm::open(const QUrl& url) {
  // problem_ is set only on failure; showPage and refresh clear it beforehand.
  const bool ok = openUrlHook ? openUrlHook(url) : QDesktopServices::openUrl(url);
  if (!ok) problem_ = QStringLiteral("不能用系统浏览器打开：") + url.toDisplayString();
  return ok;
}

bool TwebMapForm::showPage() {
  problem_.clear();
  // The file is created once per window and reused by later calls, so the browser reloads the same
  // path.
  if (file_.isEmpty()) {
    const QString dir = tempDir_.isEmpty() ? QDir::tempPath() : tempDir_;
    // QTemporaryFile replaces the XXXXXX with a unique part.
    QTemporaryFile t(dir + QStringLiteral("/~webmapXXXXXX.html"));
    // Auto-remove is off, so the file outlives the QTemporaryFile object; keepFile receives the
    // name so the file can be removed later.
    t.setAutoRemove(false);
    if (!t.open()) {
      problem_ = QStringLiteral("不能建立临时文件：") + dir;
      mapNote_->setText(problem_);
      return false;
    }
    file_ = t.fileName();
    t.close();
    if (keepFile_) keepFile_(file_);
  }
  try {
    // Any exception from the write becomes problem_ and a note on the map tab instead of
    // propagating.
    writeFileAtomic(file_.toStdString(), html_->toPlainText().toStdString());
  } catch (const std::exception& e) {
    problem_ = QStringLiteral("不能写入地图页文件 ") + file_ + QStringLiteral("：") +
               QString::fromStdString(e.what());
    mapNote_->setText(problem_);
    return false;
  }
  mapNote_->setText(QStringLiteral("地图页在系统浏览器中显示，页面文件：") + file_);
  // Index 1 is the "地图" tab, the second one added in the constructor.
  pages_->setCurrentIndex(1);
  return open(QUrl::fromLocalFile(file_));
}

void TwebMapForm::refresh() {
  // On the "HTML" tab, or when the address is empty, refresh rewrites the page file and shows it.
  if (pages_->currentIndex() == 0 || address_->text().trimmed().isEmpty()) {
    showPage();
    return;
  }
  problem_.clear();
  const QUrl url = QUrl::fromUserInput(address_->text().trimmed());
  // fromUserInput accepts loose input such as a bare host name. An invalid result opens nothing
  // and leaves problem_ empty.
  if (url.isValid()) open(url);
}

}  // namespace kvt::graphics
