// kvt: the KVT workbench.
//   kvt [FILE]                 starts the workbench, opening FILE by its extension
//   kvt --grab OUT.png [FILE]  renders the main window (with FILE open, or the project
//                              chooser) offscreen into OUT.png and exits
//   kvt --help, kvt --version  print and exit
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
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
    } else if (args[i].startsWith(QStringLiteral("--"))) {
      a.bad = true;  // an option this program does not know
      break;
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
  if (startFile.trimmed().isEmpty() && kvt::plane::openPlaneExampleAtStart(window))
    window.closeChooser();
#else
  (void)window;
  (void)startFile;
#endif
}

const char* const usageText =
    "用法: kvt [文件]\n"
    "       kvt --grab 图片.png [文件]\n"
    "       kvt --help | --version\n"
    "\n"
    "  文件              按扩展名在相应的窗口中打开 (.GA .VCT .pxy .XY .IN2 .htr .IN1 .rd .tp "
    ".tm,\n"
    "                    其他文件在文本工具窗口中打开)\n"
    "  --grab 图片.png   不显示窗口，把主窗口(打开文件后)画成PNG图片后退出\n"
    "  --help            显示本说明后退出\n"
    "  --version         显示版本后退出\n";

}  // namespace

int main(int argc, char** argv) {
  bool grab = false;
  for (int i = 1; i < argc; ++i) {
    // Information only: printed before anything of the workbench starts.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usageText, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kvt %s\n", KVT_VERSION_TEXT);
      return 0;
    }
    if (std::strcmp(argv[i], "--grab") == 0) {
      grab = true;
      ++i;  // the picture's name, whatever it looks like
    }
  }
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
    std::fputs(usageText, stderr);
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

  // A picture is taken without anyone to answer: questions get "否" (a window asking whether
  // to convert or to go on keeps what it has), messages and file dialogs are passed by.
  window.hooks().questionHook = [](const QString&) { return kvt::shell::TModuleHost::answerNo; };
  window.hooks().messageHook = [](const QString&) {};
  window.hooks().fileDialogHook = [](const QString&, const QString&, const QString&, bool, int*) {
    return QString();
  };
  window.resize(1280, 800);
  window.show();
  int status = 0;
  bool taken = false;
  auto take = [&] {
    if (taken) return;
    taken = true;
    QApplication::processEvents();
    const QImage img = window.grab().toImage();
    if (img.isNull() || !img.save(args.grabFile, "PNG")) {
      std::fprintf(stderr, "kvt: cannot write %s\n", QFile::encodeName(args.grabFile).constData());
      status = 1;
    }
  };
  // However the opening goes (a window that waits for something), the picture is taken
  // within 10 s and the program ends.
  QTimer::singleShot(10000, &app, [&] {
    std::fputs("kvt: the window did not settle within 10 s; the picture shows it as it is\n",
               stderr);
    take();
    std::fflush(nullptr);
    std::_Exit(status);
  });
  window.start(args.startFile);
  openExampleAtStart(window, args.startFile);
  QTimer::singleShot(300, &app, [&] {
    take();
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
