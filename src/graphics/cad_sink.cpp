/*
 * Writes drawings as DXF files, opens them in a CAD program, and keeps the drawing on disk when
 * that program cannot start. drawingFileBeside picks an unused numbered name beside the project.
 * keepDrawingWithoutCad writes there, or into the temporary file, and builds the message that
 * names it. The DXF sink writes and then launches through its replaceable launcher, while the
 * recording sink only stores each call.
 */
#include "graphics/cad_sink.h"

#include <filesystem>
#include <stdexcept>

#include "foundations/text_file.h"
#include "graphics/program_launch.h"

namespace kvt {

// For example, ".../survey.kvt" gives "survey.dxf", then "survey-2.dxf" and so on up to "-9999". A
// failed existence check counts as free, and the result is empty when all names are taken.
std::string drawingFileBeside(const std::string& projectFile) {
  if (projectFile.empty()) return {};
  namespace fs = std::filesystem;
  const fs::path p(projectFile);
  const fs::path dir = p.parent_path();
  const std::string stem = p.stem().string();
  std::error_code ec;
  for (int n = 1; n < 10000; ++n) {
    const fs::path f = dir / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".dxf");
    if (!fs::exists(f, ec)) return f.string();
  }
  return {};
}

std::string cadProgramMissingText(const std::string& program, const std::string& dxfFile,
                                  bool temporary) {
  return "不能启动绘图程序 " + program + " 打开DXF文件 " + dxfFile +
         (temporary ? "（临时文件，退出程序时删除；要保留图形请用“导出DXF文件”）"
                    : "（图形已保存在这个文件中）") +
         "。" + kCadProgramSettingHint;
}

std::string keepDrawingWithoutCad(const TDxfDrawing& drawing, const TCadSink& sink,
                                  const std::string& projectFile, const std::string& tempFile) {
  std::string failed;
  // The temporary file is used when there is no project file or the write beside it failed. A
  // failure to write the temporary file is not reported.
  std::string kept = drawingFileBeside(projectFile);
  if (!kept.empty()) {
    try {
      writeFileAtomic(kept, drawing.fileBytes());
    } catch (const std::exception& e) {
      failed = "不能写入DXF文件 " + kept + "：" + e.what() + "\n";
      kept.clear();
    }
  }
  if (kept.empty()) {
    try {
      writeFileAtomic(tempFile, drawing.fileBytes());
    } catch (const std::exception&) {}
  }
  // The program name comes from the sink when it is a DXF sink with a program set, else from
  // kDefaultCadProgram.
  const auto* dxf = dynamic_cast<const TDxfCadSink*>(&sink);
  const std::string program = dxf && !dxf->program.empty() ? dxf->program : kDefaultCadProgram;
  return failed + cadProgramMissingText(program, kept.empty() ? tempFile : kept, kept.empty());
}

TDxfCadSink::TDxfCadSink(std::string program_, std::vector<std::string> args_)
    : program(std::move(program_)), args(std::move(args_)), launcher(launchProgram) {}

bool TDxfCadSink::showDrawing(const TDxfDrawing& drawing, const std::string& fileName,
                              std::string& error) {
  if (fileName.empty()) {
    error = "没有图形文件名";
    return false;
  }
  try {
    writeFileAtomic(fileName, drawing.fileBytes());
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // The arguments are copied, so the file name is not added to the sink's own list on each call.
  std::vector<std::string> a = args;
  a.push_back(fileName);
  return launcher(program.empty() ? std::string(kDefaultCadProgram) : program, a, error);
}

bool TRecordingCadSink::showDrawing(const TDxfDrawing& drawing, const std::string& fileName,
                                    std::string& error) {
  // With failWith set, nothing is recorded.
  if (!failWith.empty()) {
    error = failWith;
    return false;
  }
  shown.push_back({fileName, drawing});
  return true;
}

}  // namespace kvt
