#include "quorl_core/src/fileio.hpp"

#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl::fileio {

namespace file = quorl_os::file;

Result<std::string> read_file(const std::string& path) {
  file::ReadOnlyFile f = file::ReadOnlyFile::open(path.c_str());
  if (!f.is_open()) return err(quorl_os::process::error_text(f.error()));
  std::string out;
  if (int e = f.read_rest(out)) return err(quorl_os::process::error_text(e));
  return out;
}

Result<void> write_replacing(const std::string& path, std::string_view bytes, std::string_view tmp_suffix) {
  std::string tmp = path + std::string(tmp_suffix);
  int fd = file::create_file(tmp.c_str());
  if (fd < 0) return err(quorl_os::process::error_text(-fd));
  if (int e = file::write_all(fd, bytes)) {
    file::close_file(fd);
    file::remove_file(tmp.c_str());
    return err(quorl_os::process::error_text(e));
  }
  int e = file::close_file(fd);
  if (e == 0) e = file::rename_file(tmp.c_str(), path.c_str());
  if (e != 0) {
    file::remove_file(tmp.c_str());
    return err(quorl_os::process::error_text(e));
  }
  return {};
}

std::string with_extension(std::string_view path, std::string_view ext) {
  auto slash = path.find_last_of("/\\");
  auto name_start = slash == std::string_view::npos ? 0 : slash + 1;
  auto dot = path.rfind('.');
  std::string out;
  if (dot != std::string_view::npos && dot > name_start) {
    out = std::string(path.substr(0, dot));
  } else {
    out = std::string(path);
  }
  out += '.';
  out += ext;
  return out;
}

std::string with_file_name(std::string_view path, std::string_view name) {
  auto slash = path.find_last_of('/');
  std::string out = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
  out += name;
  return out;
}

}  // namespace quorl::fileio
