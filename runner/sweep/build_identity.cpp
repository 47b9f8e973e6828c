/*
 * Makes one string that changes when a program behind the rows changes. Each program is reduced to
 * its GNU build id, or to its whole bytes when it has none, and the results are digested together
 * in a fixed order: the running executable, the controllers as given, then libController.so. A
 * program that cannot be opened still counts, as a text with its file name.
 */
#include "sweep/build_identity.hpp"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/content_digest.hpp"
#include "common/installed_files.hpp"

#ifndef PUCKSIM_VERSION
#define PUCKSIM_VERSION "unknown"
#endif

namespace runner {
namespace {

namespace fs = std::filesystem;

template <class T>
bool read_at(std::ifstream& file, std::streamoff offset, T& into) {
    file.seekg(offset);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(&into), sizeof into));
}

// The GNU build id in a PT_NOTE segment of a 64-bit ELF file; empty when there is none.
std::string elf_build_id(std::ifstream& file) {
    Elf64_Ehdr header{};
    // The Elf64 structures fit the 64-bit class alone, so the class is checked before a program
    // header is read.
    if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        const auto at = static_cast<std::streamoff>(header.e_phoff + i * sizeof segment);
        // The size limit bounds the buffer below, whose length comes from the file itself.
        if (!read_at(file, at, segment) || segment.p_type != PT_NOTE || segment.p_filesz > 4096) {
            continue;
        }
        std::string notes(segment.p_filesz, '\0');
        file.seekg(static_cast<std::streamoff>(segment.p_offset));
        if (!file.read(notes.data(), static_cast<std::streamsize>(notes.size()))) {
            return {};
        }
        // Names and descriptors are padded to 4 bytes: 5 becomes (5 + 3) & ~3 = 8, and 4 stays 4.
        const auto align = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
        for (std::size_t p = 0; p + sizeof(Elf64_Nhdr) <= notes.size();) {
            Elf64_Nhdr note{};
            std::memcpy(&note, notes.data() + p, sizeof note);
            const std::size_t name = p + sizeof note;
            const std::size_t desc = name + align(note.n_namesz);
            if (desc + note.n_descsz > notes.size()) {
                break;
            }
            // The name's size of 4 counts the zero that ends "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(notes.data() + name, "GNU", 4) == 0) {
                return notes.substr(desc, note.n_descsz);
            }
            p = desc + align(note.n_descsz);
        }
    }
    return {};
}

// What tells one build of the file from another: its build id, else its bytes.
std::string identity_of(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "missing " + path.filename().string();
    }
    std::string id = elf_build_id(file);
    if (id.empty()) {
        // Reading as ELF may have left the stream failed, and reads would go on failing until that
        // state is cleared.
        file.clear();
        file.seekg(0);
        id.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return id;
}

}  // namespace

std::string build_identity(const std::vector<fs::path>& controllers) {
    std::vector<fs::path> programs{"/proc/self/exe"};
    programs.insert(programs.end(), controllers.begin(), controllers.end());
    programs.push_back(bin_dir().parent_path() / "lib" / "libController.so");
    std::string ids;
    for (const auto& program : programs) {
        const std::string id = identity_of(program);
        // The length in front keeps the parts apart: "ab" and "c" give "2:ab1:c", while "a" and
        // "bc" give "1:a2:bc".
        ids += std::to_string(id.size()) + ":" + id;
    }
    return std::string(PUCKSIM_VERSION) + " build " + content_digest(ids);
}

}  // namespace runner
