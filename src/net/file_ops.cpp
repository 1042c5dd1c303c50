/*
 * Does the local disk work of a mirror run: finds free names, renames without overwriting, removes
 * files and trees, and reads or writes a file whole. add_suffix builds names, entry_exists tests
 * them, and unique_file_name loops over both; delete_or_new_name falls back on it when a file is
 * busy. Failed writes, renames and reads are thrown as filesystem_error, while
 * try_delete_directory and sync_directory stay silent.
 */
#include "net/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "net/http.h"

namespace utils {

RenameFileError::RenameFileError(const fs::path& pathname)
    : fs::filesystem_error("File exists", pathname, std::make_error_code(std::errc::file_exists)) {}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The suffix goes before the last dot only: "a.tar.gz" with 2023 becomes "a.tar-2023.gz", and
// ".emacs" becomes ".emacs-2023" because a leading dot starts no type.
fs::path add_suffix(const fs::path& path, const std::optional<std::string>& suffix) {
  if (!suffix) return path;
  auto [stem, type] = split_file_name(path.filename().string());
  std::string name = stem + "-" + *suffix + (type ? "." + *type : "");
  return path.parent_path() / name;
}

fs::path unique_file_name(const fs::path& path, const std::optional<std::string>& suffix) {
  if (suffix) {
    fs::path with = add_suffix(path, suffix);
    if (!entry_exists(with)) return with;
  }
  // With suffix 2023 and "lists-2023.lisp" taken, counting continues from that name with
  // "lists-2023-1.lisp". Without a suffix the first candidate is "lists-1.lisp"; the path itself
  // is never returned. The name is free only at the moment of the test.
  fs::path base = add_suffix(path, suffix);
  for (long i = 1;; ++i) {
    fs::path candidate = add_suffix(base, std::to_string(i));
    if (!entry_exists(candidate)) return candidate;
  }
}

fs::path delete_or_new_name(const fs::path& path, const std::optional<std::string>& suffix) {
  // A file that is already gone counts as deleted, since the caller only needs the name to be
  // free.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return path;
  if (errno == EBUSY || errno == ETXTBSY) return unique_file_name(path, suffix);
  throw fs::filesystem_error("Cannot delete file", path, std::error_code(errno, std::generic_category()));
}

void try_rename_file(const fs::path& file, const fs::path& new_path) {
  // RENAME_NOREPLACE makes the kernel test and rename in one step; asking entry_exists first would
  // leave a gap in which another process could create the target.
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) throw RenameFileError(new_path);
  throw fs::filesystem_error("Cannot rename file", file, new_path, std::error_code(errno, std::generic_category()));
}

void try_delete_directory(const fs::path& directory) {
  std::error_code ec;
  // remove_all removes symbolic links themselves and does not descend through them.
  fs::remove_all(directory, ec);
}

void write_file_whole(const fs::path& target, const std::vector<std::uint8_t>& bytes, WriteMode mode) {
  // The temporary file is in the target's own folder because a rename cannot cross file systems.
  std::string templ = (target.parent_path() / ".vx-partial-XXXXXX").string();
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) throw fs::filesystem_error("Cannot create file", target, std::error_code(errno, std::generic_category()));
  const fs::path temp = templ;
  // The error number is passed by value, because close and unlink may overwrite errno before the
  // exception is built.
  auto fail = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw fs::filesystem_error(what, target, std::error_code(err, std::generic_category()));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file", errno);
    }
    // write may accept fewer bytes than offered, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  // mkostemp creates the file readable by its owner only; this gives it ordinary permissions
  // before it gets its final name.
  if (::fchmod(fd, 0644) != 0) fail("Cannot write file", errno);
  // On the disk before the rename, so that a power loss leaves the old file or the new one.
  if (::fsync(fd) != 0) fail("Cannot write file", errno);
  // The fail helper is not used here, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw fs::filesystem_error("Cannot write file", target, std::error_code(err, std::generic_category()));
  }
  int r = mode == WriteMode::replace
              ? ::rename(temp.c_str(), target.c_str())
              : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (r != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw fs::filesystem_error("Cannot store file", target, std::error_code(err, std::generic_category()));
  }
  sync_directory(target.parent_path());
}

void sync_directory(const fs::path& directory) {
  // A bare file name has an empty parent path, which stands for the current folder.
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; only its durability is not waited for
  ::fsync(fd);
  ::close(fd);
}

std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fs::filesystem_error("Cannot open file", path, std::make_error_code(std::errc::no_such_file_or_directory));
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size < 0 ? 0 : size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
    throw fs::filesystem_error("Cannot read file", path, std::make_error_code(std::errc::io_error));
  return bytes;
}

bool single_path_component_p(std::string_view name, std::string* why) {
  auto no = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (name.empty()) return no("empty name");
  if (name == "." || name == "..") return no("a relative directory name");
  // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, are not
  // mistaken for control characters.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return no("contains a path separator");
    if (c < 0x20 || c == 0x7f) return no("contains a control character");
  }
  return true;
}

}  // namespace utils
