#include "shell/ui/chooser.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/veyer_form.h"

namespace kvt::shell {

TKVTItems::TKVTItems(TModuleHost* host, QWidget* parent) : QWidget(parent), host_(host) {
  setWindowTitle(QStringLiteral("KVT项目"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("选择工作项目"), this);
  title->setTextFormat(Qt::PlainText);
  QFont f = title->font();
  f.setPointSizeF(f.pointSizeF() * 1.3);
  f.setBold(true);
  title->setFont(f);
  lay->addWidget(title);
  auto* grid = new QGridLayout;
  lay->addLayout(grid);
  for (const ModuleKindInfo& k : moduleKinds()) {
    auto* b = new QPushButton(QString::fromUtf8(k.chooserButton), this);
    b->setMinimumSize(170, 40);
    b->setAutoDefault(false);
    b->setEnabled(host_->hasModule(k.index));
    if (!b->isEnabled()) b->setToolTip(QStringLiteral("此类项目窗口尚未提供"));
    b->installEventFilter(this);
    const int kind = k.index;
    connect(b, &QPushButton::clicked, this, [this, kind] { newProject(kind); });
    buttons_[static_cast<std::size_t>(kind)] = b;
    grid->addWidget(b, kind / 2, kind % 2);
  }
  open_ = new QPushButton(QStringLiteral("打开&O"), this);
  open_->setMinimumHeight(40);
  open_->setAutoDefault(false);
  open_->installEventFilter(this);
  connect(open_, &QPushButton::clicked, this, [this] { openFile(); });
  lay->addWidget(open_);
  lay->addStretch(1);
  setChosenKind(host_->settings().lastItem());
}

void TKVTItems::setChosenKind(int kind) {
  if (kind < 0 || kind >= moduleKindCount) kind = 0;
  chosen_ = kind;
  QPushButton* b = buttons_[static_cast<std::size_t>(kind)];
  if (b->isEnabled()) b->setFocus();
}

void TKVTItems::newProject(int kind) {
  if (!host_->hasModule(kind)) return;
  setChosenKind(kind);
  if (host_->openItems(kind, QString())) emit projectOpened();
}

void TKVTItems::openFile() {
  const QString file = host_->getOpenFilename(QStringLiteral("打开KVT项目"), QString(), QString());
  if (file.isEmpty()) return;
  // The file's extension picks the window, as everywhere else a file is opened; a file that
  // no window takes is named in the pane and the chooser stays.
  if (host_->openItemPrj(file)) emit projectOpened();
}

bool TKVTItems::handleKey(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: newProject(chosen_); return true;
    case Qt::Key_Space: openFile(); return true;
    default: return false;
  }
}

bool TKVTItems::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    if (handleKey(static_cast<QKeyEvent*>(e))) return true;
  }
  if (e->type() == QEvent::FocusIn) {
    for (int k = 0; k < moduleKindCount; ++k)
      if (o == buttons_[static_cast<std::size_t>(k)]) {
        chosen_ = k;
      }
  }
  return QWidget::eventFilter(o, e);
}

void TKVTItems::keyPressEvent(QKeyEvent* e) {
  if (!handleKey(e)) QWidget::keyPressEvent(e);
}

void TKVTItems::closeEvent(QCloseEvent* e) {
  host_->settings().setLastItem(chosen_);
  if (host_->moduleForms().isEmpty() && !window()->property("kvtClosing").toBool()) {
    // The last window: the chooser stays as a minimised child.
    e->ignore();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
    return;
  }
  e->accept();
}

}  // namespace kvt::shell
