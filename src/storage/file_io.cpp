#include "storage/file_io.h"

#include "foundations/files.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "storage/exclusive_create.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text throughout the program.
fs::path toPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string intText(unsigned long long v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string readFileBytes(const std::string& path, std::size_t maxBytes) {
  const fs::path p = toPath(path);
  std::error_code ec;
  if (fs::is_directory(p, ec)) throw StorageError(path + ": 是文件夹，不是文件");
  std::ifstream f(p, std::ios::binary);
  if (!f) throw StorageError(path + ": 无法打开文件");
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size < 0) throw StorageError(path + ": 无法读取文件长度");
  if (static_cast<unsigned long long>(size) > maxBytes)
    throw StorageError(path + ": 文件太大（" + intText(static_cast<unsigned long long>(size)) +
                       " 字节）");
  f.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !f.read(bytes.data(), size)) throw StorageError(path + ": 读文件出错");
  return bytes;
}

std::string createTempFile(const std::string& folder, std::string_view prefix,
                           std::string_view extension) {
  std::error_code ec;
  fs::path dir = toPath(folder.empty() ? std::string(".") : folder);
  if (!fs::is_directory(dir, ec)) {
    dir = fs::temp_directory_path(ec);
    if (ec) throw StorageError(folder + ": 文件夹不存在，也找不到系统临时文件夹");
  }
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<unsigned long long> draw(0, 86400000 - 1);
  // Each draw hits an existing name with a probability far below one in a thousand unless the
  // folder is crowded with such names; a bound keeps a pathological folder from hanging us.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name(prefix);
    name += intText(draw(rng));
    if (!extension.empty()) {
      name += '.';
      name += extension;
    }
    const fs::path p = dir / toPath(name);
    switch (createExclusive(p)) {
      case CreateResult::Created: return fromPath(p);
      case CreateResult::Exists: continue;
      case CreateResult::Failed: throw StorageError(fromPath(p) + ": 无法创建临时文件");
    }
  }
  throw StorageError(fromPath(dir) + ": 找不到未被占用的临时文件名");
}

void writeFileReplacing(const std::string& path, std::string_view bytes, bool removeLeftovers) {
  // A link is written through to its file; a read-only file is refused before anything else.
  std::string landing;
  try {
    landing = resolveSaveTarget(path);
  } catch (const std::runtime_error& e) {
    throw StorageError(e.what());
  }
  const fs::path target = toPath(landing);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw StorageError(path + ": 文件夹不存在");
  const fs::file_status st = fs::status(target, ec);
  if (fs::is_directory(st)) throw StorageError(path + ": 是文件夹，不是文件");
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    // A device or a pipe (/dev/stdout, /dev/null) is written in place, never renamed over.
    std::ofstream out(target, std::ios::binary);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    if (!out) throw StorageError(path + ": 写文件出错");
    return;
  }
  std::string tmp;
  try {
    tmp = newSaveTempFile(landing, removeLeftovers);
  } catch (const std::runtime_error& e) {
    throw StorageError(e.what());
  }
  const fs::path tmpPath = toPath(tmp);
  try {
    {
      std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
      if (!out) throw StorageError(path + ": 无法写临时文件 " + tmp);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      if (!out) throw StorageError(path + ": 写临时文件 " + tmp + " 出错");
    }
    keepFileAttributes(landing, tmp);
    fs::rename(tmpPath, target, ec);
    if (ec) throw StorageError(path + ": 不能替换文件（" + ec.message() + "）");
  } catch (...) {
    fs::remove(tmpPath, ec);
    throw;
  }
}

void writeFilesReplacing(const std::vector<std::pair<std::string, std::string>>& files) {
  struct Pending {
    std::string path, landing, temp;
  };
  std::vector<Pending> pending;
  std::error_code ec;
  const auto dropAll = [&pending] {
    std::error_code ignored;
    for (const Pending& p : pending)
      if (!p.temp.empty()) fs::remove(toPath(p.temp), ignored);
  };
  try {
    for (const auto& [path, bytes] : files) {
      Pending p{path, {}, {}};
      try {
        p.landing = resolveSaveTarget(path);
      } catch (const std::runtime_error& e) {
        throw StorageError(e.what());
      }
      const fs::path target = toPath(p.landing);
      fs::path dir = target.parent_path();
      if (dir.empty()) dir = ".";
      if (!fs::is_directory(dir, ec)) throw StorageError(path + ": 文件夹不存在");
      const fs::file_status st = fs::status(target, ec);
      if (fs::is_directory(st)) throw StorageError(path + ": 是文件夹，不是文件");
      if (fs::exists(st) && !fs::is_regular_file(st))
        throw StorageError(path + ": 不是普通文件（设备或管道），与其他文件一起保存时不能写入");
      try {
        p.temp = newSaveTempFile(p.landing);
      } catch (const std::runtime_error& e) {
        throw StorageError(e.what());
      }
      pending.push_back(p);
      std::ofstream out(toPath(p.temp), std::ios::binary | std::ios::trunc);
      if (!out) throw StorageError(path + ": 无法写临时文件 " + p.temp);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      if (!out) throw StorageError(path + ": 写临时文件 " + p.temp + " 出错");
    }
  } catch (...) {
    dropAll();
    throw;
  }
  // Every file is written: the renames, the main file last.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    keepFileAttributes(pending[i].landing, pending[i].temp);
    fs::rename(toPath(pending[i].temp), toPath(pending[i].landing), ec);
    if (ec) {
      const std::string why = ec.message();
      std::vector<Pending> rest(pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end());
      pending.swap(rest);
      dropAll();
      throw StorageError(pending.front().path + ": 不能替换文件（" + why + "）");
    }
  }
}

}  // namespace kvt
