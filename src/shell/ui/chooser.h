// The project chooser "KVT项目": one button per module kind and "打开&O". It asks the workbench
// through the host interface and says when a project opened (the workbench then closes it).
#pragma once

#include <QWidget>
#include <array>

class QPushButton;

namespace kvt::shell {

class TModuleHost;

class TKVTItems : public QWidget {
  Q_OBJECT
 public:
  explicit TKVTItems(TModuleHost* host, QWidget* parent = nullptr);

  int chosenKind() const { return chosen_; }
  void setChosenKind(int kind);
  QPushButton* kindButton(int kind) const { return buttons_[static_cast<std::size_t>(kind)]; }
  QPushButton* openButton() const { return open_; }

  // A module button: the kind becomes the chosen one, a new project of it opens and the
  // chooser closes.
  void newProject(int kind);
  // "打开&O": a file from the open dialog opens in the window its extension picks.
  void openFile();

 signals:
  // A project opened from the chooser: it has done its work and may close.
  void projectOpened();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool handleKey(QKeyEvent* e);

  TModuleHost* host_;
  std::array<QPushButton*, 8> buttons_{};
  QPushButton* open_ = nullptr;
  int chosen_ = 0;
};

}  // namespace kvt::shell
