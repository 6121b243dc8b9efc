// Bases of the module windows: TVeyerForm (every module window) and TnetAdjustForm (the
// GNSS, plane and levelling windows).
//
// A window's tables may be members of the window (or of a data module it holds) with grids
// as its child widgets: the members go before the children, and the grids let go of tables
// that are gone (TTableModel), so no particular order is needed.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QProgressDialog;
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/ui/command_table.h"
#include "shell/ui/module_host.h"

class QAbstractButton;
class QMenu;

namespace kvt {
class Table;
}

namespace kvt::shell {

class TVeyerForm : public QWidget {
  Q_OBJECT
 public:
  explicit TVeyerForm(TModuleHost* host, QWidget* parent = nullptr);
  ~TVeyerForm() override;

  QString savingName;        // the window's project file; empty for a new project
  bool contentSaved = true;  // false while the window holds changes not in its file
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
  // The decimals each number column of one of the window's tables is shown with, by field
  // name; the grid exports write the table so. None: the numbers' own digits.
  virtual std::function<std::optional<int>(const std::string& field)> columnDecimals(
      const kvt::Table& table) const {
    (void)table;
    return {};
  }

  // The window's commands, built from commands() on first use. While the window is active the
  // main window shows them and routes to them by id: a row with the id of one of the main
  // window's slots ("proc.adjust", "map.zoomIn", ...) does that command's work; other rows get
  // their own entries in the menus they name and on the tool bar.
  const TCommandTable& commandTable();
  // Runs this window's row `id` when it can act now; false when there is no such row or it
  // cannot act. Afterwards the workbench and the window's controls look at the states again.
  bool runOwnCommand(const QString& id);
  // The controls made from rows (widget_kit.h): enabled while their row can act, checked as
  // their row says.
  void refreshControls();
  // A control made from the row `id` (the widget kit calls it).
  void adoptControl(QAbstractButton* control, const QString& id);

  // Menus of the window's own operations (e.g. "线路", "隧道断面"), shown in the main menu
  // bar while the window is active. The window owns them.
  virtual QList<QMenu*> moduleMenus() const { return {}; }

  // Caption prefix + "-" + title; contentSaved := flag; with the flag savingName := title;
  // the workbench's caption follows while the window is the active one.
  void putSavingStatus(const QString& title, const QString& prefix, bool flag);

  // Loads `table` from a file in the table file form; on failure the table keeps what it
  // held and `why` says why. With `deleteFile` the file is removed afterwards, also when
  // loading failed.
  bool loadADOFile(kvt::Table& table, const QString& fileName, bool deleteFile,
                   QString* why = nullptr);

  // A window that closes without the question even with changes (the map window, when the
  // option "关闭图形窗口时不提示保存" is set).
  virtual bool closesWithoutAsking() const { return false; }

  enum class CloseAction { Close, Keep };
  // The close check: a window without changes, or one that closesWithoutAsking, closes
  // without a question. Otherwise the user
  // is asked "项目内容已更改，是否保存？": Cancel keeps the window; Yes saves (to savingName, or
  // through saveContentAs for a new project, keeping the window when that was not done).
  CloseAction chkSave();

  // The workbench this window lives in (null for a window made on its own in a test).
  TModuleHost* host() const { return host_; }

 protected:
  // The rows of the window's commands (see command_table.h); the handlers act on the window
  // and its data module.
  virtual TCommandTable commands() { return {}; }
  // The window's state changed so that one of its commands may have become able or unable to
  // act: the main window looks at them again.
  void commandsChanged();
  // Progress of long work: a window-modal dialog titled `title` with "取消", shown once the work
  // takes half a second; `holder` owns it until the work ends. The function returned takes the
  // fraction done and a text and says whether to go on.
  std::function<bool(double, const std::string&)> progressDialog(
      const QString& title, std::unique_ptr<QProgressDialog>& holder);
  // CAD output may draw into an existing drawing (option "out2ExistsFile"): then the user
  // chooses it, else `target` is empty. False when the choice was cancelled.
  bool chooseCadTarget(QString& target);

  void closeEvent(QCloseEvent* e) override;
  // Called once the window is going to close (after the close check allowed it): network
  // windows store their page settings here.
  virtual void formClosing() {}

 private:
  TModuleHost* host_;
  std::optional<TCommandTable> commands_;
  struct Control {
    QPointer<QAbstractButton> button;
    QString id;
  };
  std::vector<Control> controls_;
};

// A network window: its operations are the handlers of the processing commands ("处理",
// "闭合差", "重复检查", "输出报告", "导出图形", "绘图") and of "保存控制网数据". A network window
// with more commands appends its rows to TnetAdjustForm::commands().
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

  // Writes the network result file (storage/net_result_file.h): point count, names (GBK, at
  // most 24 bytes in a 25-byte record), coordinates (x, y per point), every matrix entry
  // multiplied by `scale`, and the closing 0. Returns false (and writes nothing) when the sizes
  // do not agree or the file cannot be written.
  static bool saveNetData(const QString& fileName, const QStringList& names, double scale,
                          const std::vector<std::vector<double>>& cofactor,
                          const std::vector<std::pair<double, double>>& coords,
                          QString* error = nullptr);

  // The lines the window last wrote to the information pane.
  const QStringList& lastReport() const { return lastReport_; }

 protected:
  TCommandTable commands() override;

  // Lines of one piece of work to the information pane, in red with a beep when `failed`;
  // lastReport() keeps them.
  void report(const QStringList& lines, bool failed = false);
  void report(const std::vector<std::string>& lines, bool failed = false);
  // "输出" of report lines the window keeps (`what`: "变形分析结果", "闭合差"): the lines into
  // the office session's document, which the desktop is then asked to open. The pane says
  // "<what>已输出到Word，正在打开：<file>" (the opener may still fail and says so), or in red
  // `nothing` when there are no lines, why the document could not be written, or that no
  // program opens it. False when nothing was written.
  bool outputLinesToWord(const std::vector<std::string>& lines, const QString& what,
                         const QString& nothing);

  QStringList lastReport_;
};

}  // namespace kvt::shell
