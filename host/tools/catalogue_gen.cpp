// tallyvane_catalogue_gen [--function NAME] <interface build folder> <output.cpp>
// Writes the asset catalogue of the folder as C++ (through a temporary file, so a failed
// run never leaves a half-written source behind).

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/catalogue_builder.h"

int main(int argc, char** argv) {
  std::string function = "embedded_catalogue";
  int arg = 1;
  if (argc > 2 && std::string(argv[1]) == "--function") {
    function = argv[2];
    arg = 3;
  }
  if (argc - arg != 2) {
    std::fputs("usage: tallyvane_catalogue_gen [--function NAME] <folder> <output.cpp>\n", stderr);
    return 2;
  }
  const std::string folder = argv[arg];
  const std::string output = argv[arg + 1];

  auto files = tallyvane::catalogue::read_folder(folder);
  if (!files) {
    std::fprintf(stderr, "tallyvane_catalogue_gen: %s\n", files.error().c_str());
    return 1;
  }
  auto built = tallyvane::catalogue::build_catalogue(*files);
  if (!built) {
    std::fprintf(stderr, "tallyvane_catalogue_gen: %s\n", built.error().c_str());
    return 1;
  }
  const std::string source = tallyvane::catalogue::emit_cpp(*built, function);

  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      std::fprintf(stderr, "tallyvane_catalogue_gen: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "tallyvane_catalogue_gen: cannot replace %s\n", output.c_str());
    return 1;
  }
  return 0;
}
