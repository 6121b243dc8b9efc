#include "gnss/ui/gps_coord_pages.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace kvt::gnss {

struct TGPScoordPages::Impl {
  kvt::TGPSDM* dm;
  kvt::TGPSRuns* runs;
  TgpsPageHooks hooks;
  QString zoneL, zoneH;
  int compareMethod = 0, heightModel = 0;
};

TGPScoordPages::TGPScoordPages(kvt::TGPSDM& dm, kvt::TGPSRuns& runs, TgpsPageHooks hooks,
                               QWidget* parent)
    : QWidget(parent), d_(new Impl{&dm, &runs, std::move(hooks), {}, {}, 0, 0}), coords_(dm) {
  auto* lay = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  lay->addWidget(tabs_);
}

TGPScoordPages::TGPScoordPages(kvt::TGPSDM& dm, kvt::TGPSRuns& runs,
                               std::function<void(const QString&)> info, QWidget* parent)
    : TGPScoordPages(dm, runs, TgpsPageHooks{std::move(info), {}, {}, {}, {}}, parent) {}

TGPScoordPages::~TGPScoordPages() = default;

kvt::shell::TCommandTable TGPScoordPages::commands() { return {}; }
QString TGPScoordPages::zoneMeridianText() const { return d_->zoneL; }
QString TGPScoordPages::zoneHeightText() const { return d_->zoneH; }
void TGPScoordPages::setZoneTexts(const QString& meridian, const QString& height) {
  d_->zoneL = meridian;
  d_->zoneH = height;
}
int TGPScoordPages::compareMethod() const { return d_->compareMethod; }
void TGPScoordPages::setCompareMethod(int item) { d_->compareMethod = item; }
int TGPScoordPages::heightModel() const { return d_->heightModel; }
void TGPScoordPages::setHeightModel(int item) { d_->heightModel = item; }
void TGPScoordPages::projectLoaded() { coords_.resetBlhUnit(); }
void TGPScoordPages::runFinished() {}

}  // namespace kvt::gnss
