// Bases of the module windows: TVeyerForm (every module window) and TnetAdjustForm (the
// GNSS, plane and levelling windows).
//
// A window's tables may be members of the window (or of a data module it holds) with grids
// as its child widgets: the members go before the children, and the grids let go of tables
// that are gone (TTableModel), so no particular order is needed.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <vector>

class QMenu;

namespace kvt {
class Table;
}

namespace kvt::shell {

class TMainForm;

class TVeyerForm : public QWidget {
  Q_OBJECT
 public:
  explicit TVeyerForm(TMainForm* main, QWidget* parent = nullptr);
  ~TVeyerForm() override;

  QString savingName;         // the window's project file; empty for a new project
  bool contentSaved = true;   // false while the window holds changes not in its file
  bool ifUserCloseForm = true;

  // Module kind index of the window (see module_kinds.h).
  virtual int moduleKind() const = 0;

  virtual void saveContent(const QString& fileName);
  virtual void saveContentAs();
  virtual bool openPrjFile(const QString& fileName);
  virtual void openTxtFile(const QStringList& lines);
  // Every module window provides it: empty name for a new project.
  virtual void initialForm(const QString& fileName) = 0;
  virtual QString defaultFileExtname() const;
  // A main-window command for a window with its own handling of it ("处理", "绘图", "放大",
  // "导出图形", ...). Returns false when the window does not take the command.
  virtual bool runCommand(const QString& caption, const QString& arg) {
    (void)caption;
    (void)arg;
    return false;
  }

  // Menus of the window's own operations (e.g. "线路", "隧道断面"), shown in the main menu
  // bar while the window is active. The window owns them.
  virtual QList<QMenu*> moduleMenus() const { return {}; }

  // Caption prefix + "-" + title; contentSaved := flag; with the flag savingName := title;
  // the application title becomes the file-name part of savingName.
  void putSavingStatus(const QString& title, const QString& prefix, bool flag);

  // Loads `table` from a file in the table file form; on failure the table keeps what it
  // held and `why` says why. With `deleteFile` the file is removed afterwards, also when
  // loading failed.
  bool loadADOFile(kvt::Table& table, const QString& fileName, bool deleteFile, QString* why = nullptr);

  enum class CloseAction { Close, Keep };
  // The close check: a window without changes closes without a question. Otherwise the user
  // is asked "项目内容已更改，是否保存？": Cancel keeps the window; Yes saves (to savingName, or
  // through saveContentAs for a new project, keeping the window when that was not done).
  CloseAction chkSave();

  TMainForm* mainForm() const { return main_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Called once the window is going to close (after the close check allowed it): network
  // windows store their page settings here.
  virtual void formClosing() {}

 private:
  TMainForm* main_;
};

class TnetAdjustForm : public TVeyerForm {
  Q_OBJECT
 public:
  using TVeyerForm::TVeyerForm;

  virtual void adjustNet() {}
  virtual void chkPairs() {}
  virtual void chkLoopClosure() {}
  virtual void cutDataDec() {}
  virtual void drawOutCadMap(const QString& fileName) { (void)fileName; }
  virtual void drawScreenMap() {}
  virtual void OutReport() {}
  virtual void saveNetResult() {}

  // Writes the network result file: point count, names, coordinates (x, y per point),
  // every matrix entry multiplied by `scale`, and the closing 0. Binary, little-endian:
  // 32-bit count, per name a 32-bit byte length and UTF-8 bytes, 64-bit reals. Returns false
  // (and writes nothing) when the sizes do not agree or the file cannot be written.
  static bool saveNetData(const QString& fileName, const QStringList& names, double scale,
                          const std::vector<std::vector<double>>& cofactor,
                          const std::vector<std::pair<double, double>>& coords, QString* error = nullptr);
};

}  // namespace kvt::shell
