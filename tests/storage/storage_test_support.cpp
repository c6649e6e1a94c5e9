#include "storage_test_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace otbor::storage_test {

TempDirectory::TempDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "otbor-storage-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::ostringstream content;
    content << input.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Describe(const ControlState& s) {
    std::ostringstream text;
    for (int i = 0; i < kSpinnerCount; ++i) {
        text << "V(" << i << ")=" << s.V[i] << " T2(" << i << ")=" << s.T2[i] << "\n";
    }
    text << "T(1)=" << s.T[1] << "\nT(2)=" << s.T[2] << "\nT3=" << s.T3 << "\ncikl=" << s.cikl
         << "\notkr=" << s.otkr << "\nciklov=" << s.ciklov << "\ncici=" << s.cici << "\nLa=" << s.La
         << "\nml=" << s.ml << "\nmlcikl=" << s.mlcikl << "\notb=" << s.otb << "\nsrotb=" << s.srotb
         << "\nvolu=" << s.volu << "\nTimeRest=" << s.TimeRest << "\nChe=" << s.Che
         << "\nCh=" << s.Ch << "\nText=" << s.Text << "\n";
    return text.str();
}

}  // namespace otbor::storage_test
