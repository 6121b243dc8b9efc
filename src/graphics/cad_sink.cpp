#include "graphics/cad_sink.h"

#include <stdexcept>

#include "foundations/text_file.h"
#include "graphics/program_launch.h"

namespace kvt {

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
  std::vector<std::string> a = args;
  a.push_back(fileName);
  return launcher(program.empty() ? std::string(kDefaultCadProgram) : program, a, error);
}

bool TRecordingCadSink::showDrawing(const TDxfDrawing& drawing, const std::string& fileName,
                                    std::string& error) {
  if (!failWith.empty()) {
    error = failWith;
    return false;
  }
  shown.push_back({fileName, drawing});
  return true;
}

}  // namespace kvt
