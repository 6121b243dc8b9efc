// Where finished drawings go to be shown in a CAD program. The DXF sink writes the drawing as
// a DXF file and opens it in the configured CAD program; the recording sink keeps what it was
// given (tests, batch runs).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/dxf.h"

namespace kvt {

// The CAD program used when none is configured.
inline constexpr const char* kDefaultCadProgram = "librecad";

// How a CAD program is chosen: the options dialog of "设置", its page "输出", row "绘图程序".
inline constexpr const char* kCadProgramSettingHint =
    "请安装该绘图程序，或者在“设置”的“输出”页中选择已安装的绘图程序（“绘图程序”一栏），再导出图形"
    "。";

// A file beside `projectFile` for its drawing: the project's name with ".dxf", numbered "-2",
// "-3" … past the files that exist, so no file is written over. Empty without a project file.
std::string drawingFileBeside(const std::string& projectFile);

// The pane's text when the CAD program did not start: the drawing is in `dxfFile` (a
// temporary file when `temporary`), and a CAD program is chosen in 设置 → 输出 → 绘图程序.
std::string cadProgramMissingText(const std::string& program, const std::string& dxfFile,
                                  bool temporary);

class TCadSink;

// After `sink` could not show `drawing` (the CAD program did not start): the drawing is kept
// beside `projectFile` (never over another file), or in `tempFile` without a project, and the
// returned text says where it is and how to choose a CAD program. A file that cannot be
// written is named in the text as well.
std::string keepDrawingWithoutCad(const TDxfDrawing& drawing, const TCadSink& sink,
                                  const std::string& projectFile, const std::string& tempFile);

class TCadSink {
 public:
  virtual ~TCadSink() = default;
  // Shows the drawing. `fileName` is the drawing file a file-based sink writes. False with a
  // reason in `error` when the drawing could not be shown.
  virtual bool showDrawing(const TDxfDrawing& drawing, const std::string& fileName,
                           std::string& error) = 0;
};

class TDxfCadSink : public TCadSink {
 public:
  using Launcher = std::function<bool(const std::string& program,
                                      const std::vector<std::string>& args, std::string& error)>;
  // `program` and `args` start the CAD program; the file name is added as the last argument.
  explicit TDxfCadSink(std::string program = kDefaultCadProgram,
                       std::vector<std::string> args = {});
  bool showDrawing(const TDxfDrawing& drawing, const std::string& fileName,
                   std::string& error) override;

  std::string program;
  std::vector<std::string> args;
  Launcher launcher;  // starts the program; launchProgram unless replaced
};

class TRecordingCadSink : public TCadSink {
 public:
  struct Shown {
    std::string fileName;
    TDxfDrawing drawing;
  };
  bool showDrawing(const TDxfDrawing& drawing, const std::string& fileName,
                   std::string& error) override;

  std::vector<Shown> shown;
  std::string failWith;  // when set, every call fails with this reason
};

}  // namespace kvt
