// A scratch directory for a test's files, made fresh and removed with
// everything in it at the end of the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace console::test_support {

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::error_code error;
      path_ = temp / ("drivetools-" + std::to_string(random() % 1000000000));
      if (std::filesystem::create_directory(path_, error)) return;
    }
    std::abort();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The name in the directory as a tool is given it: bytes appended as they
  // are, whatever they mean to the system.
  std::string file(std::string_view name) const { return path_.string() + "/" + std::string(name); }

  // Names given to these are UTF-8, as a listing of the folder shows them.
  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(at(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(at(name)); }
  void makeFolder(std::string_view name) const { std::filesystem::create_directory(at(name)); }
  void remove(std::string_view name) const { std::filesystem::remove(at(name)); }

 private:
  std::filesystem::path at(std::string_view name) const { return path_ / std::u8string(name.begin(), name.end()); }

  std::filesystem::path path_;
};

}  // namespace console::test_support
