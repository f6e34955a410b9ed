// The shipped file itself: tsd is copied into a Linux environment as a lone
// file, so it must not need a program interpreter or shared libraries.
#include "tsd_child.hpp"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tsd_test {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

template <typename T>
bool read_at(const std::string& bytes, std::size_t offset, T& value) {
  // The size check is a subtraction, so a huge offset taken from the file cannot overflow offset
  // plus sizeof(T).
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return true;
}

TEST(TsdBinary, IsStaticPositionIndependentX86_64WithoutInterpreter) {
  if (!TSD_STATIC) GTEST_SKIP() << "sanitizer builds link tsd dynamically";
  const std::string bytes = read_file(TSD_PATH);

  Elf64_Ehdr header;
  ASSERT_TRUE(read_at(bytes, 0, header));
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  EXPECT_EQ(header.e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(header.e_machine, EM_X86_64);
  // A position-independent executable has type ET_DYN, like a shared object; a fixed-address one
  // would be ET_EXEC.
  EXPECT_EQ(header.e_type, ET_DYN);
  ASSERT_EQ(header.e_phentsize, sizeof(Elf64_Phdr));

  bool has_dynamic = false;
  for (std::size_t index = 0; index < header.e_phnum; ++index) {
    Elf64_Phdr program;
    // Each program header lies e_phoff plus index times its size into the file; the e_phentsize
    // check above makes that the true stride.
    ASSERT_TRUE(read_at(bytes, header.e_phoff + index * sizeof(Elf64_Phdr), program));
    EXPECT_NE(program.p_type, PT_INTERP) << "tsd asks for a program interpreter";
    if (program.p_type != PT_DYNAMIC) continue;
    has_dynamic = true;
    // Walks the dynamic section's fixed-size entries within its file bytes and stops at DT_NULL; a
    // DT_NEEDED entry names a shared library to load.
    for (std::size_t offset = program.p_offset; offset + sizeof(Elf64_Dyn) <= program.p_offset + program.p_filesz;
         offset += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      ASSERT_TRUE(read_at(bytes, offset, entry));
      if (entry.d_tag == DT_NULL) break;
      EXPECT_NE(entry.d_tag, DT_NEEDED) << "tsd needs a shared library";
    }
  }
  // A static PIE relocates itself, which takes a dynamic section.
  EXPECT_TRUE(has_dynamic);
}

TEST(TsdBinary, LoneCopyInEmptyFolderPrintsVersion) {
  const auto folder = make_folder();
  const auto copy = folder / "tsd";
  std::filesystem::copy_file(TSD_PATH, copy);

  Launch launch;
  launch.program = copy.string();
  launch.arguments = {"--version"};
  // An empty environment and an empty working folder leave no PATH or neighbouring files for the
  // copy to depend on.
  launch.empty_environment = true;
  launch.directory = folder;
  TsdChild child = start_tsd(launch);
  close_input(child);

  std::string output;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(child.output, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(output, std::string(version) + "\n");
  EXPECT_EQ(wait_exit(child), 0);
}

}  // namespace
}  // namespace tsd_test
