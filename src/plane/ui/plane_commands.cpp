// The plane window's command rows: the menu items of "边角网" and every button and command
// check box of the pages (made from these rows by the widget kit), each written once.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

#include "plane/ui/plane_form.h"

namespace kvt::plane {

kvt::shell::TCommandTable Tpmainform::commands() {
  using kvt::shell::TCommand;
  kvt::shell::TCommandTable t = TnetAdjustForm::commands();
  // The processing commands of the workbench, as the pages' buttons show them.
  const std::pair<const char*, const char*> slotCaptions[] = {
      {"proc.adjust", "平差"}, {"proc.pairs", "投影改化"}, {"proc.loopClosure", "&R搜索"},
      {"proc.report", "输出"}, {"proc.draw", "绘图"},      {"net.saveResult", "保存控制网数据"}};
  for (const auto& [id, caption] : slotCaptions)
    if (TCommand* c = t.find(QString::fromLatin1(id))) c->caption = QString::fromUtf8(caption);
  if (TCommand* c = t.find(QStringLiteral("proc.loopClosure")))
    c->hint = QStringLiteral("自动搜索环路");
  // "保存控制网数据" acts only with the covariance of a run for the current points; a network
  // too large for the whole Qxx keeps it, and it then says why it cannot save.
  if (TCommand* c = t.find(QStringLiteral("net.saveResult")))
    c->enabledWhen = [this] { return dm_->hasCovariance() || dm_->covarianceTooLarge(); };
  // The operations on the arrays of a run act only after a run since the project was opened.
  const auto afterRun = [this] { return dm_->lastRun != nullptr; };
  const QString menu = QStringLiteral("边角网");

  // ---- menu "边角网" (also buttons of the network page) ----
  t.add({.id = QStringLiteral("plane.saveAs"),
         .caption = QStringLiteral("保存&W"),
         .menu = menu,
         .handler = [this] { saveContentAs(); }});
  t.add({.id = QStringLiteral("plane.textToTable"),
         .caption = QStringLiteral("=>"),
         .hint = QStringLiteral("文本格式导入到表格(注意不支持边侧观测值类型)"),
         .menu = menu,
         .handler = [this] { textToTable(); }});
  t.add({.id = QStringLiteral("plane.tableToText"),
         .caption = QStringLiteral("<="),
         .hint = QStringLiteral("表格数据转换为文本格式"),
         .menu = menu,
         .handler = [this] { tableToText(); }});
  t.add({.id = QStringLiteral("plane.checkLines"),
         .caption = QStringLiteral("数据行检查"),
         .menu = menu,
         .handler = [this] { checkDataLines(); }});
  t.add({.id = QStringLiteral("plane.onePoint"),
         .caption = QStringLiteral("一点一方向"),
         .hint = QStringLiteral("自动添加一点一方向"),
         .menu = menu,
         .handler = [this] { addOnePointOneDirection(); }});
  t.add({.id = QStringLiteral("plane.connectionMap"),
         .caption = QStringLiteral("连线图"),
         .menu = menu,
         .handler = [this] { drawConnectionMap(); }});

  // The rows below show only where a page places them.
  auto row = [&t](const char* id, const char* caption, std::function<void()> handler,
                  const char* hint = "", std::function<bool()> enabledWhen = {}) {
    t.add({.id = QString::fromLatin1(id),
           .caption = QString::fromUtf8(caption),
           .hint = QString::fromUtf8(hint),
           .enabledWhen = std::move(enabledWhen),
           .handler = std::move(handler)});
  };
  // ---- network page ----
  row("plane.openLines", "打开观测值文件", [this] { openObservationFile(); });
  row("plane.saveLines", "保存观测值文件", [this] { saveObservationFile(); });
  row("plane.pasteLines", "从剪贴板中拷贝数据", [this] { pasteObservations(); });
  row(
      "plane.traverse", "单导线转换", [this] { convertTraverse(); },
      "每行一条导线边：点名,距离,角度[,距离误差,角度误差]");
  row(
      "plane.importDistances", "导入距离", [this] { importDistances(); }, "导入距离观测值");
  // ---- station tree ----
  row(
      "plane.treeImport", "导入", [this] { importTree(); }, "从测网观测文件导入");
  row("plane.treeFirst", "|←", [this] { moveTreeStation(0); });
  row("plane.treeUp", "↑", [this] { moveTreeStation(1); });
  row("plane.treeDown", "↓", [this] { moveTreeStation(2); });
  row("plane.treeLast", "→|", [this] { moveTreeStation(3); });
  row(
      "plane.treeZero", "归零到该方向", [this] { zeroTreeStation(); },
      "将该测站的方向归零到所选的方向点");
  row(
      "plane.treeExport", "导出", [this] { exportTree(); }, "导出测站数据");
  // ---- record conversion ----
  row("plane.splitHeights", "分离高差数据", [this] { splitResultHeights(); });
  row("plane.chooseFiles", "选择文件", [this] { chooseRecordFiles(); });
  row(
      "plane.viewRecord", "查看原始数据", [this] { viewRecordFile(); },
      "显示光标所在行的文件内容，以便查看和修改");
  row(
      "plane.convert", "→", [this] { convertRecords(); }, "转换为KVT的观测数据格式");
  row("plane.copyConverted", "全选+拷贝",
      [this] { QApplication::clipboard()->setText(convertResult_->toPlainText()); });
  row("plane.extractHeights", "提取高差", [this] { extractResultHeights(); });
  row("plane.removeH", "删H", [this] { removeResultHLines(); });
  // ---- approximate coordinates and reduction ----
  row("plane.approx", "计算近似坐标", [this] { computeApproxCoords(); });
  row(
      "plane.loadHeights", "载入高程", [this] { loadHeights(); },
      "格式：序,点名,高程   或以空格间隔");
  row(
      "plane.loadAdjusted", "载入平差坐标",
      [this] {
        dm_->loadAdjustedCoordinates();
        refreshReductions();
      },
      "将平差好的坐标成果载入");
  row("plane.reducedNet", "修改观测距离", [this] { writeReducedNet(); });
  row(
      "plane.reduceAll", "全部改化", [this] { reduceAll(); },
      "依次进行常数改正、投影改化、修改观测距离和(高斯投影时)方向改化");
  row(
      "plane.constants", "常数改正", [this] { constantCorrect(); },
      "距离加乘常数改正，会修改表中的往测、返测距离");
  // ---- direction reduction, deflection of the vertical, gyro azimuths ----
  row("plane.loadDirections", "载入方向观测值", [this] { loadDirectionObservations(); });
  row("plane.arcToChord", "(曲改直)方向改化", [this] { reduceArcToChord(); });
  row("plane.storeDirections", "修改方向观测值", [this] { storeReducedDirections(); });
  row("plane.deflections", "计算垂线偏差", [this] { computeDeflectionValues(); });
  row("plane.deflectionCorrect", "垂线偏差改正", [this] { correctForDeflection(); });
  row("plane.deflectionOne", "改正数(\")", [this] { deflectionCalculator(); });
  row("plane.gnssNames", "载入点名", [this] { fillGnssPoints(); });
  row("plane.gnssDeflection", "计算", [this] { gnssDeflection(); });
  row(
      "plane.gyro", "计算", [this] { computeGyro(); }, "第一行为起始已知边");
  // ---- closures ----
  // "添加" acts while the loop box holds more than three names.
  row(
      "plane.addLoop", "添加", [this] { addTypedLoop(); }, "计算点名框中的闭合环或闭合到点路线",
      [this] {
        int n = 0;
        for (const QString& l : loopNames_->toPlainText().split(QLatin1Char('\n')))
          n += l.trimmed().isEmpty() ? 0 : 1;
        return n > 3;
      });
  row(
      "plane.extractRoute", "提取网形", [this] { extractLoopRoute(); },
      "按点名框中的测站顺序提取测站观测数据");
  row(
      "plane.resetRoutePoints", "重置", [this] { resetRoutePoints(); }, "列出全部点名");
  row(
      "plane.outputClosures", "输出", [this] { outputClosures(); }, "将闭合差计算结果输出到Word");
  // ---- adjustment and results ----
  row("plane.robust", "平差", [this] { robustAdjust(); });
  row(
      "plane.checkResults", "检查", [this] { checkResults(); }, "", afterRun);
  row(
      "plane.renamePoints", "替换", [this] { renamePoints(); },
      "按下表或剪贴板数据替换表格中的点名");
  row(
      "plane.renameFile", "新点名，旧点名", [this] { chooseRenameFile(); },
      "单击打开新旧点名对照表文件");
  row(
      "plane.queryAngle", "↓角度误差", [this] { queryAngle(); },
      "计算测站至前视、后视的边长方位及其误差和夹角误差", afterRun);
  row("plane.tangentError", "切向误差(mm)", [this] { queryPointError(); });
  row("plane.normalError", "右法向误差(mm)", [this] { queryPointError(); });
  row(
      "plane.loadDirectionLines", "载入方向边", [this] { loadRelativeLines(true); }, "", afterRun);
  row(
      "plane.loadDistanceLines", "载入距离边", [this] { loadRelativeLines(false); }, "", afterRun);
  row("plane.tidyLines", "整理", [this] { tidyRelative(); });
  row(
      "plane.computeLines", "计算", [this] { computeRelative(); }, "", afterRun);
  // ---- re-survey comparison (plane_resurvey_page.cpp) ----
  addResurveyCommands(t);
  row(
      "plane.deformEarlier", "…", [this] { chooseDeformFile(0); }, "选择第一期的控制网数据文件");
  row(
      "plane.deformLater", "…", [this] { chooseDeformFile(1); }, "选择第二期的控制网数据文件");
  row(
      "plane.deform", "变形分析", [this] { deformAnalysis(); },
      "两期控制网数据的一致性检验（协方差作为已知值）与移动点的定位");
  row(
      "plane.deformOutput", "输出", [this] { outputDeformation(); }, "将变形分析结果输出到Word");
  // ---- output ----
  row("plane.cadMap", "C&AD网图", [this] { drawOutCadMap({}); });
  return t;
}

}  // namespace kvt::plane
