#include "gnss/ui/gps_chart_page.h"

#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kvt::gnss {

struct TGPSchartPage::Impl {
  kvt::TGPSDM* dm = nullptr;
  kvt::TGPSRuns* runs = nullptr;
  kvt::TgnssReport* report = nullptr;
  TgpsPageHooks hooks;
  kvt::office::TOfficeSession* session = nullptr;
  std::function<QString()> projectFile;
  QTreeWidget* tree = nullptr;
  kvt::TgnssReportInfo info;
  bool same = false;
  kvt::TbatchParts parts;
};

TGPSchartPage::TGPSchartPage(kvt::TGPSDM& dm, kvt::TGPSRuns& runs, kvt::TgnssReport& report,
                             TgpsPageHooks hooks, kvt::office::TOfficeSession* session,
                             std::function<QString()> projectFile, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>()) {
  d_->dm = &dm;
  d_->runs = &runs;
  d_->report = &report;
  d_->hooks = std::move(hooks);
  d_->session = session;
  d_->projectFile = std::move(projectFile);
  auto* lay = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  lay->addWidget(tabs_);
  d_->tree = new QTreeWidget(this);
  tabs_->addTab(d_->tree, QStringLiteral("项目成果数据(XML)"));
}

TGPSchartPage::~TGPSchartPage() = default;

QTreeWidget* TGPSchartPage::reportTree() const { return d_->tree; }
kvt::shell::TCommandTable TGPSchartPage::commands() { return {}; }
kvt::TgnssReportInfo TGPSchartPage::reportInfo() const { return d_->info; }
void TGPSchartPage::setReportInfo(const kvt::TgnssReportInfo& info) { d_->info = info; }
bool TGPSchartPage::sameAsProject() const { return d_->same; }
void TGPSchartPage::setSameAsProject(bool on) { d_->same = on; }
void TGPSchartPage::showReport() {}
void TGPSchartPage::updateProjectInfo() {}
kvt::TbatchParts TGPSchartPage::batchParts() const { return d_->parts; }
void TGPSchartPage::setBatchParts(const kvt::TbatchParts& p) { d_->parts = p; }

}  // namespace kvt::gnss
