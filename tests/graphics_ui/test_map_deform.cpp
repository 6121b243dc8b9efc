// The map window shows the drawing of a deformation analysis as it is computed: the extent the
// drawing states, every stroke and text of it inside the fitted picture, the vectors of the
// moved points in red and of the stable ones in blue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "deform/deform_drawing.h"
#include "deform/deform_table.h"
#include "graphics/ui/map_form.h"
#include "graphics/ui/map_picture.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"

using namespace kvt;
using kvt::graphics::TveyermapFrm;
using kvt::shell::TMainForm;

namespace {

QStringList toQ(const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << QString::fromStdString(s);
  return l;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const std::size_t c = line.find(',', start);
    f.push_back(line.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) return f;
    start = c + 1;
  }
}

TEST(MapDeform, TheWholeDrawingIsInTheFittedPictureWithItsColours) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TMainForm main(kvt::shell::TShellPaths{dir.filePath(QStringLiteral("kvt.ini")),
                                         dir.filePath(QStringLiteral("data"))});
  main.hooks().questionHook = [](const QString&) { return static_cast<int>(TMainForm::answerNo); };
  main.registerModule(kvt::shell::kindMap, [](TMainForm* m) { return new TveyermapFrm(m); });
  main.resize(1280, 800);
  main.show();

  const std::string ex = std::string(KVT_SOURCE_DIR) + "/examples/deform/";
  Table t = makeDeformTable();
  bool ok = false;
  runDeformAnalysis(ex + "campaign2015.bin", ex + "campaign2019.bin", {}, t, ok);
  ASSERT_TRUE(ok);
  const std::vector<std::string> lines = deformDrawingLines(deformDrawing(t));
  ASSERT_FALSE(lines.empty());

  auto* w = qobject_cast<TveyermapFrm*>(main.openItems(kvt::shell::kindMap, {}));
  ASSERT_NE(w, nullptr);
  w->newData(toQ(lines));
  QApplication::processEvents();
  // The extent is the stated one: lt = (smallest y, largest x), rb = (largest y, smallest x).
  const std::vector<std::string> ext = fields(lines[0]);
  EXPECT_NEAR(w->map().lt.y, std::stod(ext[1]), 1e-6);
  EXPECT_NEAR(w->map().rb.x, std::stod(ext[2]), 1e-6);
  EXPECT_NEAR(w->map().rb.y, std::stod(ext[3]), 1e-6);
  EXPECT_NEAR(w->map().lt.x, std::stod(ext[4]), 1e-6);
  // Every end of a stroke and every text's reference point is inside the picture.
  const QSize pic = w->picture()->size();
  ASSERT_GT(pic.width(), 100);
  auto inPicture = [&](double x, double y) {
    const auto s = w->map().xy_scrnXy({x, y});
    return s.x >= -0.5 && s.y >= -0.5 && s.x <= pic.width() + 0.5 && s.y <= pic.height() + 0.5;
  };
  for (const std::string& l : lines) {
    const std::vector<std::string> f = fields(l);
    if (f[0] == "B") {
      EXPECT_TRUE(inPicture(std::stod(f[1]), std::stod(f[2]))) << l;
      EXPECT_TRUE(inPicture(std::stod(f[3]), std::stod(f[4]))) << l;
    } else if (f[0] == "T") {
      EXPECT_TRUE(inPicture(std::stod(f[1]), std::stod(f[2]))) << l;
    }
  }
  // P3 moved (red); the other points are stable (blue).
  const QImage img = w->picture()->render();
  int red = 0, blue = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
      blue += qBlue(c) > 200 && qGreen(c) < 60 && qRed(c) < 60;
    }
  EXPECT_GT(red, 30);
  EXPECT_GT(blue, 30);
  main.close();
}

}  // namespace
