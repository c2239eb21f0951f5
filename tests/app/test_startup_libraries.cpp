// The program's start-up maps only what the login window needs: the document
// stack (poppler and its chain), speech processing and the desktop secret
// store are modules loaded on first use, and the sound, hot-plug, input
// injection and picture-scaling libraries are opened by name on first use, so
// the program itself must not name them as libraries it needs (nor Qt
// Network, which nothing at start-up needs).
#include <elf.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <cstring>
#include <string>
#include <vector>

namespace {

QString Bin(const char* name) {
  return qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin") + "/" + name;
}

// The DT_NEEDED names of a 64-bit ELF file (empty when it is not one).
std::vector<std::string> NeededLibraries(const QByteArray& f) {
  std::vector<std::string> names;
  if (f.size() < static_cast<qsizetype>(sizeof(Elf64_Ehdr))) return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.constData(), sizeof(eh));
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
  auto section = [&](int i) {
    Elf64_Shdr sh{};
    const quint64 at = eh.e_shoff + static_cast<quint64>(i) * eh.e_shentsize;
    if (at + sizeof(sh) <= static_cast<quint64>(f.size())) std::memcpy(&sh, f.constData() + at, sizeof(sh));
    return sh;
  };
  for (int i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr dyn = section(i);
    if (dyn.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr str = section(static_cast<int>(dyn.sh_link));
    for (quint64 at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size;
         at += sizeof(Elf64_Dyn)) {
      if (at + sizeof(Elf64_Dyn) > static_cast<quint64>(f.size())) break;
      Elf64_Dyn d;
      std::memcpy(&d, f.constData() + at, sizeof(d));
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_NEEDED || str.sh_offset + d.d_un.d_val >= static_cast<quint64>(f.size())) continue;
      names.emplace_back(f.constData() + str.sh_offset + d.d_un.d_val);
    }
  }
  return names;
}

TEST(StartupLibraries, TheProgramLeavesFirstUseLibrariesToItsModules) {
  QFile program(Bin("kzclient"));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly)) << program.fileName().toStdString();
  const std::vector<std::string> needed = NeededLibraries(program.readAll());
  ASSERT_FALSE(needed.empty());
  const char* const loadedOnFirstUse[] = {
      "libpoppler", "libwebrtc_audio_processing", "libsecret", "libasound", "libudev", "libXtst",
      "libswscale",
      // The single-instance socket is a plain Unix socket: no network library.
      "libQt6Network"};
  for (const std::string& lib : needed)
    for (const char* later : loadedOnFirstUse) EXPECT_NE(0u, lib.rfind(later, 0)) << lib;
}

}  // namespace
