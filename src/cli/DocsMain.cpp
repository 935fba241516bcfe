// quillmox-cli-docs: writes the manual page or the bash completion of quillmox-cli, rendered from
// the same command tables as its --help texts. Run by the build, not installed.
//   quillmox-cli-docs man OUTPUT
//   quillmox-cli-docs bash-completion OUTPUT
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/Docs.h"
#include "core/app/BuildSettings.h"

int main(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[1] : "";
  std::string text;
  if (what == "man" && argc == 3) {
    // The release date as manual pages write it: YYYY-MM-DD.
    std::string date = quillmox::build::kReleaseDate;
    std::replace(date.begin(), date.end(), '.', '-');
    text = quillmox::cli::ManPage(quillmox::build::kVersion, date);
  } else if (what == "bash-completion" && argc == 3) {
    text = quillmox::cli::BashCompletion();
  } else {
    std::cerr << "usage: quillmox-cli-docs man OUTPUT | bash-completion OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "quillmox-cli-docs: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
