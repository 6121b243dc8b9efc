#include "foundations/text_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "foundations/files.h"
#include "foundations/numtext.h"
#include "foundations/text_codec.h"
#include "foundations/utf8.h"

namespace fs = std::filesystem;

namespace kvt {

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    if (utf8Next(bytes, pos) == U'\uFFFD') {
      // A real U+FFFD is three bytes; a bad byte is skipped alone.
      if (pos - start != 3) return false;
    }
  }
  return true;
}

std::string decodeText(std::string_view bytes) {
  if (isValidUtf8(bytes)) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return std::string(bytes);
  }
  return gbkToUtf8(bytes);
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::vector<std::string> readTextLines(const std::string& path) {
  FilePtr f(openFile(path, "rb"));
  if (!f) throw std::runtime_error("无法打开文件：" + path);
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) throw std::runtime_error("读文件出错：" + path);
  return splitLines(decodeText(bytes));
}

void writeFileAtomic(const std::string& path, std::string_view bytes) {
  // A link is written through to its file; a read-only file is refused before anything else.
  const std::string landing = resolveSaveTarget(path);
  const fs::path target = pathFromUtf8(landing);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("文件夹不存在：" + path);
  const fs::file_status st = fs::status(target, ec);
  if (fs::is_directory(st)) throw std::runtime_error("是一个文件夹，不是文件：" + path);
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    // A device or a pipe (/dev/stdout, /dev/null) is written in place, never renamed over.
    FilePtr f(openFile(path, "wb"));
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() &&
              std::fflush(f.get()) == 0;
    if (f) ok = (std::fclose(f.release()) == 0) && ok;
    if (!ok) throw std::runtime_error("写文件失败：" + path);
    return;
  }
  // The temporary file lives beside the target so that the rename stays on one volume.
  const std::string tmp = newSaveTempFile(landing);
  bool ok = false;
  {
    FilePtr f(openFile(tmp, "wb"));
    if (f) {
      ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() &&
           std::fflush(f.get()) == 0;
      ok = (std::fclose(f.release()) == 0) && ok;
    }
  }
  if (ok) {
    keepFileAttributes(landing, tmp);
    fs::rename(pathFromUtf8(tmp), target, ec);
    ok = !ec;
  }
  if (!ok) {
    std::error_code ignored;
    fs::remove(pathFromUtf8(tmp), ignored);
    throw std::runtime_error("写文件失败：" + path + (ec ? "（" + ec.message() + "）" : ""));
  }
}

void refuseNonFiniteText(std::string_view text, const std::string& file) {
  std::size_t lineStart = 0;
  int line = 1;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view word =
        findNonFiniteWord(text.substr(lineStart, lineEnd - lineStart), true);
    if (!word.empty())
      throw std::runtime_error(file + ":" + fmtNum(1, 0, line) + ": 数值不是有限数（" +
                               std::string(word) + "），文件没有写入");
    lineStart = lineEnd + 1;
    ++line;
  }
}

}  // namespace kvt
