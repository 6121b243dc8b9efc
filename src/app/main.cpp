// kvt: the KVT workbench.
//   kvt [FILE]                 starts the workbench, opening FILE by its extension
//   kvt --grab OUT.png [FILE]  renders the main window (with FILE open, or the project
//                              chooser) offscreen into OUT.png and exits
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "shell/ui/main_form.h"
#ifdef HAVE_KVT_GRAPHICS_UI
#include "road/ui/map_centre_line_road.h"
#include "road/ui/road_form.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#endif
#ifdef HAVE_KVT_LEVELLING_UI
#include "levelling/ui/level_form.h"
#include "shell/module_kinds.h"
#endif
#ifdef HAVE_KVT_BREAKTHROUGH_UI
#include "breakthrough/ui/tte_form.h"
#include "shell/module_kinds.h"
#endif
#ifdef HAVE_KVT_TUNNEL_UI
#include "shell/module_kinds.h"
#include "tunnel/ui/tp_main_form.h"
#endif
#ifdef HAVE_KVT_PLANE_UI
#include "plane/ui/plane_form.h"
#include "shell/module_kinds.h"
#endif
#ifdef HAVE_KVT_GNSS_UI
#include "gnss/ui/gps_form.h"
#include "shell/module_kinds.h"
#endif

namespace {

struct Args {
  bool grab = false;
  QString grabFile;
  QString startFile;
  bool bad = false;
};

Args parseArgs(const QStringList& args) {
  Args a;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--grab")) {
      if (i + 1 >= args.size()) {
        a.bad = true;
        break;
      }
      a.grab = true;
      a.grabFile = args[++i];
    } else if (a.startFile.isEmpty()) {
      a.startFile = args[i].trimmed();
    }
  }
  return a;
}

// Module windows built by the module folders: one registerModule line per window kind
// (kind index, factory). The text tools window is part of the main window itself.
void registerModuleWindows(kvt::shell::TMainForm& window) {
  (void)window;
#ifdef HAVE_KVT_GRAPHICS_UI
  // The map window shows chainages along a drawing's centre line as the road module computes them.
  auto centreLine = std::make_shared<const kvt::road::TRoadCentreLine>();
  window.registerModule(kvt::shell::kindMap,
                        [centreLine](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::graphics::TveyermapFrm(m, centreLine);
                        });
  window.registerModule(kvt::shell::kindRoad,
                        [](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::road::TroadForm(m);
                        });
#endif
#ifdef HAVE_KVT_LEVELLING_UI
  window.registerModule(kvt::shell::kindLevel,
                        [](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::levelling::THtform(m);
                        });
#endif
#ifdef HAVE_KVT_BREAKTHROUGH_UI
  window.registerModule(kvt::shell::kindBreakthrough,
                        [](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::breakthrough::TTTEform(m);
                        });
#endif
#ifdef HAVE_KVT_TUNNEL_UI
  window.registerModule(kvt::shell::kindSection,
                        [](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::tunnel::Ttpmainform(m);
                        });
#endif
#ifdef HAVE_KVT_PLANE_UI
  window.registerModule(kvt::shell::kindPlane,
                        [](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::plane::Tpmainform(m);
                        });
#endif
#ifdef HAVE_KVT_GNSS_UI
  window.registerModule(kvt::shell::kindGPS,
                        [](kvt::shell::TMainForm* m) -> kvt::shell::TVeyerForm* {
                          return new kvt::gnss::TGPSmainForm(m);
                        });
#endif
}

// Without a file to open, the plane window's "启动时打开例子网数据" opens the example network.
void openExampleAtStart(kvt::shell::TMainForm& window, const QString& startFile) {
#ifdef HAVE_KVT_PLANE_UI
  if (startFile.trimmed().isEmpty()) kvt::plane::openPlaneExampleAtStart(window);
#else
  (void)window;
  (void)startFile;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  bool grab = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--grab") == 0) grab = true;
  // A picture needs no screen.
  if (grab && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The matrix kernel's worker threads sleep between parallel loops instead of spinning: the
  // workbench shares the desktop with other programs. Set before the first parallel loop.
  if (qEnvironmentVariableIsEmpty("OMP_WAIT_POLICY")) qputenv("OMP_WAIT_POLICY", "passive");

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kvt"));
  QApplication::setOrganizationName(QStringLiteral("qorn"));
  QApplication::setApplicationVersion(QStringLiteral(KVT_VERSION_TEXT));

  // Chinese texts on the standard dialog buttons.
  QTranslator qtTranslator;
  if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  const Args args = parseArgs(QApplication::arguments());
  if (args.bad) {
    std::fputs("usage: kvt [FILE] | kvt --grab OUT.png [FILE]\n", stderr);
    return 2;
  }

  kvt::shell::TMainForm window;
  registerModuleWindows(window);
  if (!args.grab) {
    window.showAtStart();
    window.start(args.startFile);
    openExampleAtStart(window, args.startFile);
    return QApplication::exec();
  }

  window.resize(1280, 800);
  window.show();
  window.start(args.startFile);
  openExampleAtStart(window, args.startFile);
  int status = 0;
  QTimer::singleShot(300, &app, [&] {
    QApplication::processEvents();
    const QImage img = window.grab().toImage();
    if (img.isNull() || !img.save(args.grabFile, "PNG")) {
      std::fprintf(stderr, "kvt: cannot write %s\n", QFile::encodeName(args.grabFile).constData());
      status = 1;
    }
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
