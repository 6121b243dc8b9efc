// The breakthrough estimate window TTTEform "隧道测量贯通误差预计": four pages ("隧道位置",
// "洞外估算", "洞内设计", "报告") of boxes over the data module TTTEdm, the inside traverse
// grid "洞内导线" and the report tree. The window keeps no project of its own.
#pragma once

#include <QMap>
#include <QString>

#include "breakthrough/tte_dm.h"
#include "breakthrough/tte_project.h"
#include "shell/ui/veyer_form.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvt::shell {
class TDBGrid;
}

namespace kvt::breakthrough {

inline constexpr const char* kTTECaption = "隧道测量贯通误差预计";

class TTTEform : public kvt::shell::TVeyerForm {
  Q_OBJECT
 public:
  explicit TTTEform(kvt::shell::TModuleHost* main, QWidget* parent = nullptr);
  ~TTTEform() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  // The ".tte" project: saved whole (a failed save keeps the old file and the window unsaved);
  // opening replaces the window's contents only when the file was read whole.
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  bool openPrjFile(const QString& fileName) override;
  QString defaultFileExtname() const override { return QStringLiteral(".tte"); }

  // ---- the window's operations (buttons and commands) ----
  bool chooseRoad(const QString& file);  // "选择中线数据" with the file chosen
  void queryPoint();                     // "查询"
  bool getNet(const QString& file);      // "获取" with the file chosen
  void estimateOutside();                // "估算" on "洞外估算"
  void takeOutside();                    // "取"
  void computeInside();                  // "算" (and whenever Mo changes)
  void simulateTraverse();               // "模拟导线"
  void calcTable();                      // "计算"
  void estimateInside();                 // "估算" on "洞内设计"
  void buildReport();                    // "生成报告XML" (the save dialog follows)
  void saveTreeXml();                    // "保存XML结果"
  // "输出报告": the report as a document (.docx) or workbook (.xlsx) the user names; the file
  // written, empty when none was.
  QString officeReport();
  // The report written to `file` (.docx or .xlsx); false (said in red) when it cannot be.
  bool writeReport(const QString& file);

  // All boxes as texts (what the report writes).
  TTTEboxes boxes() const;

  // Parts, also for tests.
  TTTEdm& dm() { return dm_; }
  QTabWidget* pages() const { return pages_; }
  QLineEdit* box(const QString& key) const { return edits_.value(key); }
  QComboBox* choice(int role) const { return choices_[role]; }
  QRadioButton* methodButton(int i) const { return method_[i]; }
  QRadioButton* contentButton(int i) const { return content_[i]; }
  QLabel* roadLabel() const { return roadLabel_; }
  QLabel* netLabel() const { return netLabel_; }
  QLabel* messageLabel() const { return message_; }
  QTreeWidget* reportTree() const { return tree_; }
  kvt::shell::TDBGrid* traverseGrid() const { return grid_; }
  // The document rebuilt from the tree as it stands.
  TXmlHelper treeDocument() const;

 protected:
  kvt::shell::TCommandTable commands() override;

 private:
  QWidget* buildPlacePage();
  QWidget* buildOutsidePage();
  QWidget* buildInsidePage();
  QWidget* buildReportPage();
  QLineEdit* addBox(const QString& key, const QString& text = {}, bool readOnly = false);
  std::optional<double> number(const QString& key) const;
  std::optional<double> angleRad(const QString& key) const;  // d.mmss box
  void setNumber(const QString& key, int decimals, double v);
  void updateSight();
  void choiceChanged(int role);
  void updateBreakthrough();
  void updatePortals(bool distances);
  void setHeadings();
  void showTree();
  void say(const QString& text, bool failed);
  void changed();  // a box, a choice or the table changed: the project has unsaved work
  // The window's controls from the project just read.
  void showProject(const kvt::TTTEproject& p);

  TTTEdm dm_;
  QTabWidget* pages_ = nullptr;
  QMap<QString, QLineEdit*> edits_;
  QComboBox* choices_[4] = {};
  QRadioButton* method_[2] = {};   // 0 rigorous, 1 approximate
  QRadioButton* content_[2] = {};  // 0 projections and distances, 1 left angles
  QLabel* roadLabel_ = nullptr;
  QLabel* netLabel_ = nullptr;
  QLabel* message_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  kvt::shell::TDBGrid* grid_ = nullptr;
  bool filling_ = false;
  QString roadFile_, netFile_;  // where the centre line and the network came from
  bool estimateShown_ = false;  // 输出报告 was last enabled for an estimate in the boxes
  bool opening_ = false;        // a project is being shown: not an edit
  int gtWatch_ = -1;            // the subscription to ADO_GT
};

}  // namespace kvt::breakthrough
