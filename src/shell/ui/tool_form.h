// The text tools window "工具": separator change, a text editor for any file no module
// claims, a chart of table columns, coordinate extraction and a two-point calculator.
#pragma once

#include <QStringList>
#include <array>
#include <memory>

#include "shell/text_tools.h"
#include "shell/text_document.h"
#include "shell/ui/veyer_form.h"
#include "shell/ui/qt_table.h"  // before chart_data.h
#include "table/chart_data.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

namespace kvt::shell {

class TChartView;
class TDBGrid;

class Ttoolform : public TVeyerForm {
  Q_OBJECT
 public:
  explicit Ttoolform(TModuleHost* main, QWidget* parent = nullptr);
  ~Ttoolform() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  void openTxtFile(const QStringList& lines) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".txt"); }

 protected:
  TCommandTable commands() override;

 public:
  // Pages and their parts (also for tests).
  QTabWidget* pages() const { return tabs_; }
  QPlainTextEdit* textEdit() const { return text_; }
  QComboBox* oldSeparator() const { return oldSep_; }
  QComboBox* newSeparator() const { return newSep_; }
  void changeSeparator();  // "修改"
  QPlainTextEdit* sourceList() const { return source_; }
  QPlainTextEdit* nameList() const { return names_; }
  QCheckBox* copyToClipboard() const { return toClipboard_; }
  QCheckBox* coordsOnly() const { return coordsOnly_; }
  void extractCoordinates();  // "提取坐标"
  QLineEdit* calcBox(CalcField f) const { return calcBoxes_[static_cast<std::size_t>(f)]; }
  QRadioButton* fixedCoords() const { return fixedCoords_; }
  QRadioButton* fixedIncrements() const { return fixedIncr_; }
  // Chart page.
  kvt::Table& chartTable() { return chartTable_; }
  // Typed text (title line with type suffixes, then tab-separated rows) into the chart table.
  void loadChartText(const QStringList& lines);
  void setChartBoxes(const QString& title, const QString& xLabel, const QString& xColumn,
                     const QString& series1, const QString& series2 = {});
  void showChart();  // "显示图表"
  // A chart handed over by another window: the table loaded, the boxes filled, the chart page
  // brought to the front and the chart drawn at once.
  void showChartRequest(const ChartRequest& r);
  // A new tools window of `main` showing the chart; nullptr when none could be opened.
  static Ttoolform* openChart(TModuleHost* main, const ChartRequest& r);
  TChartView* chart() const { return chart_; }

 private:
  QWidget* separatorPage();
  QWidget* textPage();
  QWidget* chartPage();
  QWidget* extractPage();
  QWidget* calcPage();
  void calcEdited(CalcField f);

  QTabWidget* tabs_;
  QPlainTextEdit* text_ = nullptr;
  TtextDocument textForm_;  // how the open text file holds its text
  bool loading_ = false;
  QComboBox *oldSep_ = nullptr, *newSep_ = nullptr;
  QPlainTextEdit *source_ = nullptr, *names_ = nullptr;
  QCheckBox *toClipboard_ = nullptr, *coordsOnly_ = nullptr;
  TwoPointCalc calc_;
  std::array<QLineEdit*, calcFieldCount> calcBoxes_{};
  QRadioButton *fixedCoords_ = nullptr, *fixedIncr_ = nullptr;
  kvt::Table chartTable_{"chart"};
  TDBGrid* chartGrid_ = nullptr;
  QWidget* chartPage_ = nullptr;
  QLineEdit *chartTitle_ = nullptr, *xLabel_ = nullptr;
  QComboBox *xColumn_ = nullptr, *series1_ = nullptr, *series2_ = nullptr;
  QCheckBox *useSeries2_ = nullptr, *legend_ = nullptr, *marks_ = nullptr;
  TChartView* chart_ = nullptr;
};

}  // namespace kvt::shell
