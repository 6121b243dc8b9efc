// The GNSS window's page "&m图表": "批量报表" (the ticked result tables to the word processor
// or the spreadsheet), "项目信息" (network name, unit, surveyors, standard: what the report's
// "项目信息" holds) and "项目成果数据(XML)" (the project report document shown as a tree;
// "显示" refreshes it).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "gnss/gps_dm.h"
#include "gnss/gps_report_xml.h"
#include "gnss/gps_runs.h"
#include "gnss/ui/gps_coord_pages.h"
#include "shell/ui/command_table.h"

class QTabWidget;
class QTreeWidget;

namespace kvt::office {
class TOfficeSession;
}

namespace kvt::shell {
class TVeyerForm;
}

namespace kvt::gnss {

class TGPSchartPage : public QWidget {
  Q_OBJECT
 public:
  // `session` is kept for the callers that pass the main window's office session; the reports
  // are written whole into files the user chooses (hooks.saveFileName). `projectFile` gives the
  // project's file name (for "同项目名" and the project name).
  // The buttons are made from `form`'s command rows: its table holds the rows of commands().
  TGPSchartPage(kvt::shell::TVeyerForm& form, kvt::TGPSDM& dm, kvt::TGPSRuns& runs,
                kvt::TgnssReport& report, TgpsPageHooks hooks,
                kvt::office::TOfficeSession* session = nullptr,
                std::function<QString()> projectFile = {}, QWidget* parent = nullptr);
  ~TGPSchartPage() override;

  // The sub-pages "批量报表", "项目信息", "项目成果数据(XML)".
  QTabWidget* tabs() const { return tabs_; }
  QTreeWidget* reportTree() const;

  // The rows of the page's buttons (ids "gnss.chart.*", in no menu) for the window's command
  // table; they act on the page `page` gives, none while it gives null.
  static kvt::shell::TCommandTable commands(std::function<TGPSchartPage*()> page);

  // The boxes of "项目信息" as the report takes them (projectName is the network name typed,
  // empty when none), and back.
  kvt::TgnssReportInfo reportInfo() const;
  void setReportInfo(const kvt::TgnssReportInfo& info);
  bool sameAsProject() const;  // "同项目名"
  void setSameAsProject(bool on);

  // "显示" ("显示/刷新"): "项目信息" of the report updated from the boxes, then the document
  // shown as a tree (the root and its top nodes expanded).
  void showReport();
  // The report's "项目信息" from the boxes (every save of the project does this first).
  void updateProjectInfo();

  // "保存" of "项目成果数据(XML)" (also the window's "输出报告"): "项目信息" updated from the
  // boxes, then the document written to a ".XML" file the user chooses; the file written,
  // empty when none was.
  QString saveResultXml();
  // "输出" of "批量报表": the ticked parts written to a ".docx" ("Ms Word") or ".xlsx" ("Ms
  // Excel") file the user chooses; the file written, empty when none was.
  QString outputBatch();

  // "批量报表": the ticked parts.
  kvt::TbatchParts batchParts() const;
  void setBatchParts(const kvt::TbatchParts& p);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace kvt::gnss
