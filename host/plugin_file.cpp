#include "host/plugin_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qvzhost {

namespace {

#if defined(__x86_64__) || defined(_M_X64)
constexpr unsigned kHostElfMachine = 62, kHostPeMachine = 0x8664;
constexpr const char* kHostMachine = "x86-64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr unsigned kHostElfMachine = 183, kHostPeMachine = 0xAA64;
constexpr const char* kHostMachine = "AArch64";
#else
#error "plugin-host knows the machine codes of x86-64 and AArch64 only"
#endif

#ifdef _WIN32
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

// This machine's library in the plugin package (cmake/package_plugin.cmake).
#if defined(_WIN32)
constexpr const char* kPackagedLibrary = "QVZURLLoading/Build Resources/Windows x86-64/QVZURLLoading.dll";
#elif defined(__aarch64__)
constexpr const char* kPackagedLibrary = "QVZURLLoading/Build Resources/Linux arm64/QVZURLLoading.so";
#else
constexpr const char* kPackagedLibrary = "QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so";
#endif

struct MachineName {
  unsigned code;
  const char* name;
};
constexpr MachineName kElfMachines[] = {
    {2, "SPARC"},     {3, "x86 (32-bit)"},  {8, "MIPS"},        {20, "PowerPC"}, {21, "PowerPC64"},
    {22, "S/390"},    {40, "ARM (32-bit)"}, {43, "SPARC V9"},   {50, "IA-64"},   {62, "x86-64"},
    {183, "AArch64"}, {243, "RISC-V"},      {258, "LoongArch"},
};
constexpr MachineName kPeMachines[] = {
    {0x14C, "x86 (32-bit)"}, {0x1C0, "ARM (32-bit)"}, {0x1C4, "ARM (32-bit)"},
    {0x200, "IA-64"},        {0x8664, "x86-64"},      {0xAA64, "AArch64"},
};

// The array length is deduced, so tables of different lengths share this lookup. A code missing
// from the table is shown in hex: 0x1234 with kind "ELF" gives "ELF machine 0x1234".
template <size_t N>
std::string Machine(const MachineName (&names)[N], unsigned code, const char* kind) {
  for (const MachineName& m : names)
    if (m.code == code) return m.name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", code);
  return std::string(kind) + " machine " + hex;
}

// Little-endian fields, and big-endian ones where an ELF file says so.
uint64_t Field(const unsigned char* p, size_t bytes, bool big = false) {
  uint64_t v = 0;
  // Byte i of the value comes from p[i], or from the mirrored position when `big`: the bytes 00 3E
  // give 62 as big-endian and 0x3E00 as little-endian. Widening before the shift keeps shifts up
  // to 56 defined, so `bytes` must not exceed 8.
  for (size_t i = 0; i < bytes; ++i) v |= uint64_t{p[big ? bytes - 1 - i : i]} << (8 * i);
  return v;
}

// The end of `count` records of `size` bytes from `offset`, saturated (a hostile header can
// name any offset).
uint64_t End(uint64_t offset, uint64_t count, uint64_t size) {
  // Dividing tests for overflow without causing it, and the zero test keeps the division defined.
  // End(64, 9, 56) is 568, while a saturated result exceeds any real file size and so fails the
  // callers' comparisons.
  if (size != 0 && count > (UINT64_MAX - offset) / size) return UINT64_MAX;
  return offset + count * size;
}

// The file, opened without waiting (a FIFO) and checked on the descriptor.
class File {
 public:
  // Also covers an Open that got a descriptor and then refused the file; the initial null or -1
  // means there is nothing to close.
  ~File() {
#ifdef _WIN32
    if (file_ != nullptr) std::fclose(file_);
#else
    if (fd_ >= 0) close(fd_);
#endif
  }

  // One line naming the file when it cannot be read as a regular file.
  std::optional<std::string> Open(const std::string& path) {
    const std::string cannot = "cannot open plugin '" + path + "': ";
#ifdef _WIN32
    struct _stat64 st {};
    if (_stat64(path.c_str(), &st) != 0) return cannot + (errno == ENOENT ? "no such file" : std::strerror(errno));
    if ((st.st_mode & _S_IFMT) != _S_IFREG) return cannot + "not a regular file";
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return cannot + std::strerror(errno);
#else
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below can refuse it. O_CLOEXEC keeps the descriptor out of programs started by exec.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return cannot + (errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno));
    struct stat st {};
    // Asking the descriptor, not the path, ties the type and size to the very file that Read will
    // use, even if the path is replaced meanwhile.
    if (fstat(fd_, &st) != 0) return cannot + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return cannot + "not a regular file";
#endif
    size = static_cast<uint64_t>(st.st_size);
    return std::nullopt;
  }

  // Exactly `count` bytes from `offset`, or false.
  bool Read(uint64_t offset, void* into, size_t count) {
    // End saturates, so an offset near 2^64 is refused here and cannot wrap into range or turn
    // negative in the signed offsets below.
    if (End(offset, count, 1) > size) return false;
#ifdef _WIN32
    return _fseeki64(file_, static_cast<long long>(offset), SEEK_SET) == 0 &&
           std::fread(into, 1, count, file_) == count;
#else
    auto* at = static_cast<char*>(into);
    while (count > 0) {
      // pread may deliver fewer bytes than asked, so the loop moves on by what arrived. An
      // interrupted call is repeated; 0 means the file ended early, for instance because it shrank
      // after Open.
      const ssize_t n = pread(fd_, at, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n, offset += static_cast<uint64_t>(n), count -= static_cast<size_t>(n);
    }
    return true;
#endif
  }

  // Bytes in the file, set when Open succeeds; the checks measure header offsets against it.
  uint64_t size = 0;

 private:
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int fd_ = -1;
#endif
};

std::string CutShort(const std::string& name, uint64_t size, uint64_t needed) {
  // UINT64_MAX is the value End saturates to, not a real length, so it is put in words.
  return name + " is cut short: " + std::to_string(size) + " bytes of the " +
         (needed == UINT64_MAX ? std::string("more than 2^64") : std::to_string(needed)) + " its headers describe";
}

std::string WrongMachine(const std::string& name, const std::string& machine) {
  return name + " is built for " + machine + "; this host runs " + kHostMachine;
}

std::optional<std::string> CheckElf(File& f, const std::string& name) {
  if (kWindowsHost) return name + " is an ELF library (Linux); this host loads Windows DLLs";
  unsigned char h[64] = {};
  // 20 bytes reach just past the machine field at 18. A file of 20 to 63 bytes can thus still be
  // reported as built for another machine before the full 64 are demanded below; the zero-filled
  // buffer covers the part not read.
  if (f.size < 20) return CutShort(name, f.size, 64);
  if (!f.Read(0, h, static_cast<size_t>(std::min<uint64_t>(f.size, sizeof h)))) return name + " cannot be read";
  const bool big = h[5] == 2;
  // The machine must be decoded in the file's own byte order: 00 02 is 2 (SPARC) in a big-endian
  // file but would read as 512 otherwise.
  const auto machine = static_cast<unsigned>(Field(h + 18, 2, big));
  if (machine != kHostElfMachine) return WrongMachine(name, Machine(kElfMachines, machine, "ELF"));
  // A matching machine is not enough, since x86-64 code also exists in 32-bit ELF files, whose
  // header fields lie at other offsets than those read below.
  if (h[4] != 2) return name + " is a 32-bit ELF file; this host runs " + kHostMachine + " (64-bit)";
  if (big) return name + " is a big-endian ELF file; this host runs " + kHostMachine + " (little-endian)";
  if (f.size < sizeof h) return CutShort(name, f.size, sizeof h);
  switch (Field(h + 16, 2)) {
    case 3:
      break;
    case 1:
      return name + " is an ELF object file, not a shared library";
    case 2:
      return name + " is an ELF program, not a shared library";
    case 4:
      return name + " is a core dump, not a shared library";
    default:
      return name + " is not a shared library (ELF type " + std::to_string(Field(h + 16, 2)) + ")";
  }
  const uint64_t phoff = Field(h + 32, 8), shoff = Field(h + 40, 8);
  const uint64_t phentsize = Field(h + 54, 2), phnum = Field(h + 56, 2);
  const uint64_t shentsize = Field(h + 58, 2), shnum = Field(h + 60, 2);
  if (phnum == 0) return name + " has no program headers";
  if (phentsize != 56) return name + " has program headers of " + std::to_string(phentsize) + " bytes, not 56";
  if (shnum > 0 && shentsize != 64)
    return name + " has section headers of " + std::to_string(shentsize) + " bytes, not 64";
  // A section table offset with a count of 0 still calls for one header. With phoff 64 and 9
  // program headers the first end is 568; with shoff 14000 and 28 sections the second is 15792,
  // which becomes `needed`.
  uint64_t needed = std::max(End(phoff, phnum, 56), shoff == 0 ? 0 : End(shoff, std::max<uint64_t>(shnum, 1), 64));
  if (needed > f.size) return CutShort(name, f.size, needed);

  std::vector<unsigned char> table(static_cast<size_t>(phnum * 56));
  if (!f.Read(phoff, table.data(), table.size())) return name + " cannot be read";
  for (size_t i = 0; i < phnum; ++i) {
    const unsigned char* p = table.data() + i * 56;
    const uint64_t offset = Field(p + 8, 8), filesz = Field(p + 32, 8);
    // The size in the file counts, not the size in memory: the loader zero-fills the difference.
    // An empty segment's offset is ignored.
    if (filesz > 0) needed = std::max(needed, End(offset, filesz, 1));
  }
  if (shnum > 0) {
    table.resize(static_cast<size_t>(shnum * 64));
    if (!f.Read(shoff, table.data(), table.size())) return name + " cannot be read";
    for (size_t i = 0; i < shnum; ++i) {
      const unsigned char* s = table.data() + i * 64;
      const uint64_t type = Field(s + 4, 4), offset = Field(s + 24, 8), bytes = Field(s + 32, 8);
      // Type 0 marks an unused entry, and a NOBITS section such as .bss has a size but no bytes in
      // the file, so counting either could call a complete library cut short.
      if (type != 0 && type != 8 && bytes > 0) needed = std::max(needed, End(offset, bytes, 1));  // 8: NOBITS
    }
  }
  if (needed > f.size) return CutShort(name, f.size, needed);
  return std::nullopt;
}

std::optional<std::string> CheckPe(File& f, const std::string& name) {
  if (!kWindowsHost) return name + " is a Windows DLL; this host loads ELF shared libraries (Linux)";
  unsigned char dos[64];
  if (f.size < sizeof dos) return CutShort(name, f.size, sizeof dos);
  if (!f.Read(0, dos, sizeof dos)) return name + " cannot be read";
  // The DOS header keeps the file offset of the PE signature at 0x3C. The 24 bytes read there are
  // the 4-byte signature and the 20-byte COFF header.
  const uint64_t pe = Field(dos + 0x3C, 4);
  unsigned char coff[24];
  if (End(pe, 1, sizeof coff) > f.size) return CutShort(name, f.size, End(pe, 1, sizeof coff));
  if (!f.Read(pe, coff, sizeof coff)) return name + " cannot be read";
  if (std::memcmp(coff, "PE\0\0", 4) != 0) return name + " is not a loadable shared library (an MZ file without PE)";
  const auto machine = static_cast<unsigned>(Field(coff + 4, 2));
  if (machine != kHostPeMachine) return WrongMachine(name, Machine(kPeMachines, machine, "PE"));
  // Machine, NumberOfSections, TimeDateStamp, PointerToSymbolTable, NumberOfSymbols, SizeOfOptionalHeader.
  const uint64_t sections = Field(coff + 6, 2), symbols = Field(coff + 12, 4), symbolCount = Field(coff + 16, 4);
  const uint64_t optionalSize = Field(coff + 20, 2);
  if ((Field(coff + 22, 2) & 0x2000) == 0) return name + " is a Windows program, not a DLL";
  const uint64_t optional = pe + sizeof coff;
  uint64_t needed = End(optional, 1, optionalSize);
  if (needed > f.size) return CutShort(name, f.size, needed);
  std::vector<unsigned char> opt(static_cast<size_t>(optionalSize));
  if (!f.Read(optional, opt.data(), opt.size())) return name + " cannot be read";
  const uint64_t magic = optionalSize >= 2 ? Field(opt.data(), 2) : 0;
  if (magic == 0x10B) return name + " is a 32-bit DLL; this host runs " + kHostMachine + " (64-bit)";
  // At least 64 bytes are required because the next statement reads the field at 60 to 63.
  if (magic != 0x20B || optionalSize < 64) return name + " has no PE32+ optional header";
  // The section table directly follows the optional header, 40 bytes a section. With `optional`
  // 152, a size of 240 and 6 sections it ends at 632, so a SizeOfHeaders of 1024 decides.
  needed = std::max({needed, Field(opt.data() + 60, 4), End(optional + optionalSize, sections, 40)});  // SizeOfHeaders
  // Directory entries are 8 bytes each from offset 112, so entry 4, the certificates, lies at 144
  // to 151. It is read only if the header is long enough and its entry count at 108 includes it.
  if (optionalSize >= 112 + 5 * 8 && Field(opt.data() + 108, 4) > 4) {
    const uint64_t certificate = Field(opt.data() + 112 + 4 * 8, 4),
                   certificateSize = Field(opt.data() + 116 + 4 * 8, 4);
    if (certificateSize > 0) needed = std::max(needed, End(certificate, certificateSize, 1));  // a file offset
  }
  if (needed > f.size) return CutShort(name, f.size, needed);
  std::vector<unsigned char> table(static_cast<size_t>(sections * 40));
  if (!f.Read(optional + optionalSize, table.data(), table.size())) return name + " cannot be read";
  for (size_t i = 0; i < sections; ++i) {
    const unsigned char* s = table.data() + i * 40;
    const uint64_t raw = Field(s + 16, 4), at = Field(s + 20, 4);
    if (raw > 0) needed = std::max(needed, End(at, raw, 1));
  }
  if (symbols != 0) {
    const uint64_t strings = End(symbols, symbolCount, 18);
    needed = std::max(needed, End(strings, 1, 4));
    unsigned char length[4];
    // The string table follows the 18-byte symbol records and starts with its own length, which
    // includes those 4 bytes. If the file already ends too early the length is not read, and the
    // check below reports the shortfall.
    if (needed <= f.size && f.Read(strings, length, sizeof length))
      needed = std::max(needed, End(strings, 1, Field(length, 4)));
  }
  if (needed > f.size) return CutShort(name, f.size, needed);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckPluginFile(const std::string& path) {
  File f;
  if (auto error = f.Open(path)) return error;
  const std::string name = "'" + path + "'";
  unsigned char magic[4] = {};
  if (f.size >= 2 && !f.Read(0, magic, static_cast<size_t>(std::min<uint64_t>(f.size, sizeof magic))))
    return name + " cannot be read";
  if (f.size >= 4 && std::memcmp(magic,
                                 "\x7F"
                                 "ELF",
                                 4) == 0)
    return CheckElf(f, name);
  if (f.size >= 2 && magic[0] == 'M' && magic[1] == 'Z') return CheckPe(f, name);
  // A Xojo plugin package is a zip archive of the libraries of every platform.
  if (f.size >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0)
    return name + " is a zip archive (a .xojo_plugin package?), not a library: unpack it (unzip, or tar -xf on " +
           "Windows) and give its " + kPackagedLibrary;
  return std::nullopt;
}

}  // namespace qvzhost
