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
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/module_kinds.h"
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
  QString page;           // --page: the tab caption of the page to show
  QString window;         // --window: the chooser button of a window to open without a file
  QSize size{1280, 800};  // --size WxH
  bool bad = false;
};

// "1280x800" (or with "X" or "*"); an invalid size gives an empty one.
QSize parseSize(const QString& text) {
  const QStringList parts = text.toLower().split(QRegularExpression(QStringLiteral("[x*]")));
  if (parts.size() != 2) return {};
  bool okW = false, okH = false;
  const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
  if (!okW || !okH || w < 320 || h < 240 || w > 8000 || h > 8000) return {};
  return {w, h};
}

// The caption of a tab as the user reads it: without the accelerator's "&".
QString plainCaption(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Shows the page whose tab caption is `caption` in the active window (tabs inside tabs
// included); false when there is none.
bool showPage(kvt::shell::TMainForm& window, const QString& caption) {
  kvt::shell::TVeyerForm* f = window.activeForm();
  if (!f) return false;
  for (QTabWidget* tabs : f->findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      // "平差&J" reads "平差J"; either that or "平差" names it.
      QString bare = tabs->tabText(i);
      bare.remove(QRegularExpression(QStringLiteral("&[^&]")));
      if (plainCaption(tabs->tabText(i)) != caption && bare != caption) continue;
      // Tab widgets around it show the page that holds it.
      QWidget* child = tabs;
      for (QWidget* p = tabs->parentWidget(); p && p != f; child = p, p = p->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(p))
          if (auto* outer = qobject_cast<QTabWidget*>(stack->parentWidget()))
            outer->setCurrentWidget(child);
      tabs->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

// Opens an empty window of the kind whose chooser button reads `caption` (with or without
// its accelerator letter); false when no button reads so.
bool openWindowOfButton(kvt::shell::TMainForm& window, const QString& caption) {
  for (int k = 0; k < kvt::shell::moduleKindCount; ++k) {
    const QString button = QString::fromUtf8(kvt::shell::moduleKinds()[k].chooserButton);
    QString bare = button;
    bare.remove(QRegularExpression(QStringLiteral("&[^&]")));
    if (plainCaption(button) != caption && bare != caption) continue;
    if (!window.openItems(k, QString())) return false;
    window.closeChooser();
    return true;
  }
  return false;
}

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
    } else if (args[i] == QStringLiteral("--page") || args[i] == QStringLiteral("--size") ||
               args[i] == QStringLiteral("--window")) {
      if (i + 1 >= args.size()) {
        a.bad = true;
        break;
      }
      const QString value = args[++i];
      if (args[i - 1] == QStringLiteral("--page")) {
        a.page = value;
      } else if (args[i - 1] == QStringLiteral("--window")) {
        a.window = value;
      } else {
        a.size = parseSize(value);
        if (a.size.isEmpty()) {
          a.bad = true;
          break;
        }
      }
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
    "       kvt --grab 图片.png [文件] [--window 按钮] [--page 页名] [--size 宽x高]\n"
    "       kvt --help | --version\n"
    "\n"
    "  文件              按扩展名在相应的窗口中打开 (.GA .VCT .pxy .XY .IN2 .htr .IN1 .rd .tp "
    ".tm,\n"
    "                    其他文件在文本工具窗口中打开)\n"
    "  --grab 图片.png   不显示窗口，把主窗口(打开文件后)画成PNG图片后退出\n"
    "  --window 按钮     (与--grab一起)打开项目选择中该按钮的窗口(不打开文件)\n"
    "  --page 页名       (与--grab一起)先显示窗口中标签为该名称的页\n"
    "  --size 宽x高      (与--grab一起)主窗口的大小，默认1280x800\n"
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
    } else if (std::strcmp(argv[i], "--page") == 0 || std::strcmp(argv[i], "--size") == 0 ||
               std::strcmp(argv[i], "--window") == 0) {
      ++i;  // their values, whatever they look like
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
  window.resize(args.size);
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
  if (!args.window.isEmpty() && !openWindowOfButton(window, args.window)) {
    std::fprintf(stderr, "kvt: no window \"%s\" in the chooser\n",
                 args.window.toUtf8().constData());
    status = 3;
  }
  if (!args.page.isEmpty() && !showPage(window, args.page)) {
    std::fprintf(stderr, "kvt: no page \"%s\" in the window\n", args.page.toUtf8().constData());
    status = 3;
  }
  QTimer::singleShot(300, &app, [&] {
    take();
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
