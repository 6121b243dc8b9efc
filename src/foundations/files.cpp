#include "foundations/files.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <system_error>

#include "foundations/utf8.h"

namespace fs = std::filesystem;

namespace kvt {

std::filesystem::path pathFromUtf8(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(pathFromUtf8(path).c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

namespace {

// Wildcard match with * and ?, ASCII letter case ignored, on bytes.
bool maskMatch(std::string_view name, std::string_view mask) {
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || asciiUpper(mask[m]) == asciiUpper(name[n]))) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::vector<std::string> findFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(pathFromUtf8(folder),
                                      fs::directory_options::skip_permission_denied, ec);
  const fs::recursive_directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    const std::string name = utf8FromPath(it->path().filename());
    if (mask.empty() || maskMatch(name, mask)) out.push_back(utf8FromPath(it->path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string newTempFile(const std::string& folder, const std::string& prefix,
                        const std::string& ext) {
  std::error_code ec;
  fs::path dir = pathFromUtf8(folder);
  if (folder.empty() || !fs::is_directory(dir, ec)) dir = fs::temp_directory_path(ec);
  if (ec) throw std::runtime_error("找不到临时文件夹：" + ec.message());
  std::string suffix = ext;
  if (!suffix.empty() && suffix[0] != '.') suffix.insert(0, ".");
  std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<int> draw(0, 86400000 - 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path =
        utf8FromPath(dir / pathFromUtf8(prefix + std::to_string(draw(gen)) + suffix));
    // "x": fails when the file exists, so the name is ours alone once it opens.
    if (std::FILE* f = openFile(path, "wbx")) {
      std::fclose(f);
      return path;
    }
    if (errno != EEXIST) break;
  }
  throw std::runtime_error("无法在文件夹中建立临时文件：" + utf8FromPath(dir));
}

namespace {

// True when `name` from `at` on is N digits (at least one), alone or followed by "." and more.
bool digitsThenDot(std::string_view name, std::size_t at) {
  std::size_t end = at;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  return end > at && (end == name.size() || name[end] == '.');
}

// "~NAME.tmpN" or "~NAME.tmpN.XXXXXX" (N digits), with NAME `target` when it is given.
bool isSaveLeftover(std::string_view name, std::string_view target) {
  if (name.size() < 2 || name[0] != '~') return false;
  if (!target.empty()) {
    const std::size_t at = 1 + target.size();
    return name.substr(1, target.size()) == target && name.substr(at, 4) == ".tmp" &&
           digitsThenDot(name, at + 4);
  }
  // Any NAME: some ".tmp" followed by digits.
  for (std::size_t tmp = name.find(".tmp", 2); tmp != std::string_view::npos;
       tmp = name.find(".tmp", tmp + 1))
    if (digitsThenDot(name, tmp + 4)) return true;
  return false;
}

}  // namespace

void removeSaveLeftovers(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(pathFromUtf8(folder.empty() ? std::string(".") : folder), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (isSaveLeftover(utf8FromPath(it->path().filename()), {})) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

std::string newSaveTempFile(const std::string& target, bool removeLeftovers) {
  const fs::path t = pathFromUtf8(target);
  fs::path dir = t.parent_path();
  if (dir.empty()) dir = ".";
  const std::string targetName = utf8FromPath(t.filename());
  const std::string prefix = "~" + targetName + ".tmp";
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw std::runtime_error("文件夹 " + utf8FromPath(dir) + " 不存在，不能保存 " + target);
  for (fs::directory_iterator it(dir, ec), end; removeLeftovers && !ec && it != end;
       it.increment(ec)) {
    if (isSaveLeftover(utf8FromPath(it->path().filename()), targetName)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
  std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<int> draw(0, 86400000 - 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = utf8FromPath(dir / pathFromUtf8(prefix + std::to_string(draw(gen))));
    if (std::FILE* f = openFile(path, "wbx")) {
      std::fclose(f);
      return path;
    }
    if (errno != EEXIST) break;
  }
  if (errno == ENAMETOOLONG) throw std::runtime_error("文件名太长，不能保存：" + target);
  throw std::runtime_error("无法为 " + target + " 建立临时文件（文件夹 " + utf8FromPath(dir) +
                           "）");
}

std::string resolveSaveTarget(const std::string& path) {
  fs::path p = pathFromUtf8(path);
  std::error_code ec;
  // A bounded walk along a chain of links: a loop of links ends here instead of hanging.
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hop) {
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  const std::string target = utf8FromPath(p);
  const fs::file_status st = fs::status(p, ec);
  if (fs::is_regular_file(st)) {
    const fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((st.permissions() & anyWrite) == fs::perms::none || !mayWriteFile(target))
      throw std::runtime_error("文件是只读的，没有保存：" + path +
                               "（去掉只读属性后再保存，或另存为别的文件）");
  }
  return target;
}

void keepFileAttributes(const std::string& target, const std::string& temp) {
  std::error_code ec;
  const fs::file_status st = fs::status(pathFromUtf8(target), ec);
  if (ec || !fs::is_regular_file(st)) return;
  fs::permissions(pathFromUtf8(temp), st.permissions(), fs::perm_options::replace, ec);
  keepFileOwner(target, temp);
}

bool mayAddExtension(const std::string& path) {
  const fs::path p = pathFromUtf8(path);
  if (p.has_extension()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  return !fs::exists(st) || fs::is_regular_file(st) || fs::is_directory(st);
}

std::string fileNameNoExt(const std::string& path) {
  fs::path p = pathFromUtf8(path);
  if (!p.has_extension()) return path;
  return utf8FromPath(p.replace_extension());
}

}  // namespace kvt
